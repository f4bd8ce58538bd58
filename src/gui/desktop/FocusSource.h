// One way of learning which application has the focus (the X server, a wlroots compositor, KWin).
// A source reports each move of the focus with the application that has it now (nothing known
// when no window has it), and that it can tell no more (its connection is gone). Both reports
// come on the GUI thread.
#pragma once

#include <functional>
#include <utility>

#include "core/profiles/AppProfileRules.h"

namespace brindle {

class FocusSource {
public:
    struct Reports {
        std::function<void(const FocusedApp& app)> focused;
        std::function<void()> ended;
    };

    explicit FocusSource(Reports reports) : reports_(std::move(reports)) {}
    virtual ~FocusSource() = default;
    FocusSource(const FocusSource&) = delete;
    FocusSource& operator=(const FocusSource&) = delete;

    // Connects and reports the focus as it is now. False when this source is not available in
    // this session; nothing is reported then.
    virtual bool Start() = 0;

protected:
    void Focused(const FocusedApp& app) {
        if (reports_.focused)
            reports_.focused(app);
    }
    void Ended() {
        if (reports_.ended)
            reports_.ended();
    }

private:
    Reports reports_;
};

} // namespace brindle

// How many windows of one kind are open. A dialog counts itself in when it initialises and out
// when it closes; other windows ask the counter instead of holding a pointer to the dialog (the
// fast profile switch asks the key assignment dialog's counter before it switches).
#pragma once

#include <atomic>

namespace brindle {

class OpenCounter {
public:
    void Opened() { ++count_; }
    // Never goes below 0, so a close without an open does not hide a later open.
    void Closed() {
        int count = count_.load();
        while (count > 0 && !count_.compare_exchange_weak(count, count - 1)) {
        }
    }
    int Count() const { return count_.load(); }
    bool IsOpen() const { return count_.load() > 0; }

    // Counts a window in for the life of the scope.
    class Scope {
    public:
        explicit Scope(OpenCounter& counter) : counter_(counter) { counter_.Opened(); }
        ~Scope() { counter_.Closed(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        OpenCounter& counter_;
    };

private:
    std::atomic<int> count_{0};
};

} // namespace brindle

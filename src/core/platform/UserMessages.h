// What the core needs from whoever shows messages to the user: message boxes in the program,
// a terminal in brindlectl, a script in tests. Texts arrive already looked up.
#pragma once

#include <string>

namespace brindle {

// The answer to a question that may also be withdrawn from (Cancel: stay where you were). Cancel
// comes first: a question that could not be asked counts as withdrawn.
enum class Answer { Cancel, Yes, No };

class UserMessages {
public:
    virtual ~UserMessages() = default;
    // An information box with an OK button.
    virtual void ShowInfo(const std::u16string& text) = 0;
    // A Yes/No confirmation, No being the default; true for Yes.
    virtual bool AskYesNo(const std::u16string& text) = 0;
    // A Yes/No/Cancel question, Cancel being the default. Where there is no Cancel to offer it is
    // the Yes/No question.
    virtual Answer AskYesNoCancel(const std::u16string& text) {
        return AskYesNo(text) ? Answer::Yes : Answer::No;
    }
};

} // namespace brindle

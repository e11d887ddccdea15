#pragma once
// For tests: stands in for every box and dialog while it lives, records what was shown and
// answers file and font dialogs from queued answers (none queued: cancelled).

#include <QFont>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forms/Dialogs.h"

namespace forms {

class TDialogRecorder : public TDialogProvider {
public:
    struct TMessage {
        rtl::MessageKind Kind;
        std::string Text;
        QString Caption;
        bool operator==(const TMessage& other) const { return Kind == other.Kind && Text == other.Text; }
        // How a failed expectation shows a box (found by the test framework's printer).
        friend std::ostream& operator<<(std::ostream& out, const TMessage& message)
        {
            const char* kind = message.Kind == rtl::MessageKind::Error ? "error" : "plain";
            return out << kind << " box \"" << message.Text << "\"";
        }
    };

    TDialogRecorder() : FPrevious(SetDialogProvider(this)) {}
    ~TDialogRecorder() override { SetDialogProvider(FPrevious); }
    TDialogRecorder(const TDialogRecorder&) = delete;
    TDialogRecorder& operator=(const TDialogRecorder&) = delete;

    std::vector<TMessage> Messages;
    std::vector<TFileDialogRequest> FileRequests;
    // Each answer is used once: a name confirms, std::nullopt cancels.
    std::deque<std::optional<QString>> FileAnswers;
    std::deque<std::optional<QFont>> FontAnswers;
    // Runs inside each message box, as a modal loop would let events run.
    std::function<void(const TMessage&)> OnMessage;

    void MessageBox(QWidget*, rtl::MessageKind kind, const QString& caption, const QString& text) override
    {
        Messages.push_back({kind, text.toStdString(), caption});
        if (OnMessage)
            OnMessage(Messages.back());
    }
    bool OpenFile(const TFileDialogRequest& request, QString& fileName) override
    {
        return AnswerFile(request, fileName);
    }
    bool SaveFile(const TFileDialogRequest& request, QString& fileName) override
    {
        return AnswerFile(request, fileName);
    }
    bool ChooseFont(QWidget*, QFont& font, bool) override
    {
        if (FontAnswers.empty())
            return false;
        std::optional<QFont> answer = FontAnswers.front();
        FontAnswers.pop_front();
        if (answer)
            font = *answer;
        return answer.has_value();
    }

private:
    bool AnswerFile(const TFileDialogRequest& request, QString& fileName)
    {
        FileRequests.push_back(request);
        if (FileAnswers.empty())
            return false;
        std::optional<QString> answer = FileAnswers.front();
        FileAnswers.pop_front();
        if (answer)
            fileName = *answer;
        return answer.has_value();
    }

    TDialogProvider* FPrevious;
};

} // namespace forms

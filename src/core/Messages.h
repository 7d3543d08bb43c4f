#pragma once
// The one way the program shows a message box. Windows install a sink that shows a modal
// box; the command-line tool prints on stderr; tests install a recorder.

#include <optional>
#include <string>
#include <vector>

namespace gyro {

enum class MessageIcon { None, Critical, Exclamation, Information, Question };

struct Message {
    std::string text;                  // lines joined by CR LF, as the box shows them
    std::optional<std::string> title;  // none: the application title
    MessageIcon icon = MessageIcon::None;
    std::string detail;  // optional further explanation (cause and remedy)
};

class MessageSink {
  public:
    virtual ~MessageSink() = default;
    // Shows the message and returns when the user has acknowledged it.
    virtual void show(const Message& message) = 0;
};

// Keeps every message; used by tests and by callers that decide later how to report.
class MessageRecorder : public MessageSink {
  public:
    void show(const Message& message) override { messages.push_back(message); }
    std::vector<Message> messages;
};

}  // namespace gyro

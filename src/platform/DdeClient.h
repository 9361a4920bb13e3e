#pragma once

#include <string>

namespace velocitor {

// The DDE client side of a label's link: topic "Service|Topic", link mode, item, one request.
// Every call returns 0 or the toolkit's error number.
class IDdeClient {
public:
    virtual ~IDdeClient() = default;

    static constexpr int LinkNone = 0;
    static constexpr int LinkManual = 2;
    // A request to start a conversation that no application answered.
    static constexpr int NoApplicationResponded = 282;

    virtual int SetLinkTopic(const std::string& topic) = 0;
    // Manual starts the conversation on the link topic; None ends it.
    virtual int SetLinkMode(int mode) = 0;
    virtual int SetLinkItem(const std::string& item) = 0;
    // Requests the link item in text format and waits for the answer.
    virtual int LinkRequest(std::string& answer) = 0;
};

// Where the system has no DDE: no application ever answers a conversation.
class NoDdeClient : public IDdeClient {
public:
    int SetLinkTopic(const std::string&) override { return 0; }
    int SetLinkMode(int mode) override { return mode == LinkNone ? 0 : NoApplicationResponded; }
    int SetLinkItem(const std::string&) override { return 0; }
    int LinkRequest(std::string&) override { return NoApplicationResponded; }
};

} // namespace velocitor

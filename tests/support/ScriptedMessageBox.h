#pragma once

#include "platform/MessageBox.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace velocitor {

// A message box for tests: records every box and answers from a queue.
//
//   ScriptedMessageBox boxes;
//   boxes.Answer(MbResult::Yes);           // the next box is answered Yes
//   ... code under test shows a box ...
//   EXPECT_EQ(boxes.Boxes().at(0).text, "...");
//
// A box shown with the queue empty is a test failure (ADD_FAILURE) and gets the answer that
// does nothing (Ok for OK-only, Cancel, No). Answers still queued when the double is
// destroyed are a failure too: the test expected a box that never came.
class ScriptedMessageBox : public IMessageBox {
public:
    struct Box {
        std::string text;
        int flags = 0;
        std::string title; // as passed: empty means the program's title
    };

    ~ScriptedMessageBox() override;

    void Answer(int answer) { answers_.push_back(answer); }
    // Called for each box before it is answered, e.g. to look at the state of the program
    // while the box is up.
    void OnShow(std::function<void(const Box&)> callback) { onShow_ = std::move(callback); }

    int Show(const std::string& text, int flags, const std::string& title) override;

    const std::vector<Box>& Boxes() const { return boxes_; }
    size_t PendingAnswers() const { return answers_.size(); }
    // Drops the queued answers without failing.
    void ClearAnswers() { answers_.clear(); }

private:
    std::deque<int> answers_;
    std::vector<Box> boxes_;
    std::function<void(const Box&)> onShow_;
};

} // namespace velocitor

#pragma once
// A search field (NSSearchField): a text field with a magnifier and a cancel button. Without
// `sendsWholeSearchString` the action follows the typing (after a short pause, or at once with
// `sendsSearchStringImmediately`); with it, only Return and the cancel button send it. The
// cancel button (and Escape) empties the field and sends the action once. Main thread only.

#include "AppKit/SearchFieldCell.h"
#include "AppKit/TextField.h"

namespace ns {

class SearchField : public TextField {
public:
    // The pause before an incremental search is sent.
    static constexpr double incrementalDelay = 0.25;

    static std::shared_ptr<SearchField> make(cg::Rect frame = {0, 0, 200, 22});
    explicit SearchField(cg::Rect frame = {});

    std::shared_ptr<SearchFieldCell> searchFieldCell();
    bool sendsWholeSearchString() const;
    void setSendsWholeSearchString(bool on);
    bool sendsSearchStringImmediately() const;
    void setSendsSearchStringImmediately(bool on);

    // Empties the field (and its editor) and sends the action, once; nothing when empty.
    void cancel();

    void mouseDown(const Event& e) override;
    void textDidChange(TextView& editor) override;
    bool doCommandBySelector(TextView& editor, std::string_view selector) override;

protected:
    SearchField(cg::Rect frame, std::string_view className);
    std::shared_ptr<Cell> makeCell() override { return std::make_shared<SearchFieldCell>(); }

private:
    std::uint64_t typingGeneration_ = 0;
};

} // namespace ns

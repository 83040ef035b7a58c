#include "runtime/form_base.h"

#include <utility>

namespace orvanel::runtime {

void FormBase::LoadAndShow() {
    Raise([](FormEvents& events) { events.Form_Load(); });
    if (ended_) {
        return;
    }
    Centre();
    shown_ = true;
    Show();
}

void FormBase::Announce(std::u16string_view news) {
    if (!shown_) {
        heldNews_ = std::u16string(news);
        return;
    }
    Tell(news);
}

void FormBase::TellHeldNews() {
    if (auto news = std::exchange(heldNews_, std::nullopt); news && !ended_) {
        Tell(*news);
    }
}

void FormBase::Unload() {
    if (unloading_ || ended_) {
        return;
    }
    unloading_ = true;
    int16_t cancel = 0;
    Raise([&cancel](FormEvents& events) { events.Form_Unload(cancel); });
    // A handler may have called End itself; its cancel then no longer counts.
    if (cancel != 0 && !ended_) {
        unloading_ = false;
        return;
    }
    FormBase::End();  // the last form is gone, and with it the program
}

void FormBase::End() {
    if (ended_) {
        return;
    }
    ended_ = true;
    LeaveEventLoop();
}

void FormBase::NoteTitle(std::u16string_view title) {
    titleSet_ = true;
    title_ = title;
}

std::u16string FormBase::News(std::u16string_view caption, std::u16string_view title) {
    // For a title ending in "#12", digits stops at the index of the 1.
    std::size_t digits = title.size();
    while (digits > 0 && title[digits - 1] >= u'0' && title[digits - 1] <= u'9') {
        --digits;
    }
    // A label left empty (Previous before a second draw) would be told as silence.
    std::u16string news(caption.empty() ? std::u16string_view(u"Blank.") : caption);
    if (digits < title.size()) {
        news += u" Number ";
        news += title.substr(digits);
        news += u'.';
    }
    return news;
}

void FormBase::TellNews() {
    // Both notes are cleared even when nothing is told, so a title set alone cannot reach later
    // news.
    const bool captionSet = std::exchange(captionSet_, false);
    const bool titleSet = std::exchange(titleSet_, false);
    if (!captionSet || ended_) {
        return;
    }
    Announce(News(Label1().Caption(), titleSet ? title_ : std::u16string_view()));
}

}  // namespace orvanel::runtime

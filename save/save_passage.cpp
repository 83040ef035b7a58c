#include <string_view>

#include "app/form1.h"

namespace orvanel {

namespace {

constexpr std::u16string_view kSavedPassagesFile = u"Zaruvurid2.txt";
constexpr std::u16string_view kErrorTitle = u"Orvanel";

}  // namespace

// Appends the caption on screen between two empty lines. The block reaches the file whole or
// not at all; a failure is reported and the program carries on as it was, without the beep
// that tells of a save done.
void Form1::mnuPrint_Click() {
    runtime::SequentialFile file(files_, kSavedPassagesFile);
    file.Print(u"");
    file.Print(Label1.Caption());
    file.Print(u"");
    if (const auto failure = file.Close()) {
        Me.ShowError(kErrorTitle,
                     u"Cannot write file " + failure->path + u":\n" + failure->reason + u".");
        return;
    }
    Me.Beep();
}

}  // namespace orvanel

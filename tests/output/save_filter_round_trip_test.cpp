// SPDX-License-Identifier: GPL-3.0-or-later
// A save dialog's filter item, the type stored for it, and the item that type selects again.
#include <gtest/gtest.h>

#include "common/registry_store.h"
#include "output/output_naming.h"

namespace kalvinor {
namespace {

TEST(SaveFilterRoundTrip, StoredTypeSelectsTheFirstItemOfThatType) {
  // The three FITS items of the stack dialog store "FIT", which selects the 16-bit one.
  const struct {
    FileDialog dialog;
    int item;
    const char* stored;
    int selected;
  } cases[] = {
      {FileDialog::StackSave, 1, "BMP", 1},   {FileDialog::StackSave, 2, "JPG", 2},
      {FileDialog::StackSave, 3, "FIT", 3},   {FileDialog::StackSave, 4, "FIT", 3},
      {FileDialog::StackSave, 5, "FIT", 3},   {FileDialog::StackSave, 6, "TIF", 6},
      {FileDialog::StackSave, 7, "PNG", 7},   {FileDialog::WaveletSave, 1, "BMP", 1},
      {FileDialog::WaveletSave, 2, "JPG", 2}, {FileDialog::WaveletSave, 3, "FIT", 3},
      {FileDialog::WaveletSave, 4, "TIF", 4}, {FileDialog::WaveletSave, 5, "PNG", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "item " << c.item);
    const SaveFilter filter =
        c.dialog == FileDialog::StackSave ? StackSaveFilter(c.item) : WaveletSaveFilter(c.item);
    EXPECT_STREQ(SaveTypeName(filter.type), c.stored);
    EXPECT_EQ(DialogFilterIndex(c.dialog, SaveTypeName(filter.type)), c.selected);
  }
}

}  // namespace
}  // namespace kalvinor

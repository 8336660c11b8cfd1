// The loader layer's file calls for an image in memory: the update hands
// down the image that its firmware check read, so that what is erased,
// written and verified is what was checked, whatever becomes of the file.
#pragma once

#include "TiTxt.h"

namespace vexo::bsl {

// As BSL_openTI_TextForRead, for image: BSL_moreDataToRead_TextFile,
// BSL_readTI_TextFile and BSL_closeTI_Text then serve its blocks.
void OpenImageForRead(const vexo::titxt::Image& image);

// As BSL_RX_TXT_File, for image (with the write's progress told as there).
int WriteImageFile(const vexo::titxt::Image& image, int fast);

}  // namespace vexo::bsl

// Standard output of the downloader: the console of the library and the
// programs (Console.h), under the short names the downloader's steps use.
#pragma once

#include "Console.h"

using vexo::Print;
using vexo::PrintLine;

// Whether a person watches the program's standard output.
#pragma once

bool StandardOutputIsTerminal();

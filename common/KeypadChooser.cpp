/*
 * Filters the attached keypads by the choice and gives either one keypad or the reason there is
 * none, then turns that reason into a line for the program to print. ChooseAttachedKeypad decides
 * and records the refusal, with the ports when a serial number is shared. ChoiceRefusalText only
 * words it, so it must be given the same choice.
 */
#include "KeypadChooser.h"

#include <algorithm>
#include <cctype>

namespace vexo {

namespace {

bool AnyPortUnknown(const std::vector<Keypad>& keypads) {
    return std::any_of(keypads.begin(), keypads.end(), [](const Keypad& keypad) { return keypad.port.empty(); });
}

// {"1-1", "1-2"} gives "1-1, 1-2": the separator goes in only once something stands before it.
std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + text;
    return joined;
}

std::string Sentence(std::string text, const ChoiceWords& words) {
    // toupper takes the value of an unsigned char; a negative char would be undefined behaviour.
    if (words.capitalised && !text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// The wording follows what the choice gave: serial number, port, both or neither. Port 1-1.4 alone
// gives "no keypad is attached on USB port 1-1.4". The third test can ask for the port only, since
// the first two have taken the cases with just one of them.
std::string NoneFitsText(const KeypadChoice& choice, const ChoiceWords& words) {
    const std::string shown = " (" + words.program + " --list shows them)";
    if (!choice.serialNumber.empty() && choice.port.empty())
        return "no keypad with the serial number " + choice.serialNumber + " is attached" + shown;
    if (!choice.port.empty() && choice.serialNumber.empty())
        return "no keypad is attached on USB port " + choice.port + shown;
    if (!choice.port.empty())
        return "no keypad with the serial number " + choice.serialNumber + " is attached on USB port " + choice.port +
               shown;
    return "no keypad is attached" + shown;
}

}  // namespace

ChosenKeypad ChooseAttachedKeypad(const std::vector<Keypad>& keypads, const KeypadChoice& choice, bool keepsToPort) {
    ChosenKeypad chosen;
    std::vector<Keypad> fitting;
    std::copy_if(keypads.begin(), keypads.end(), std::back_inserter(fitting),
                 [&](const Keypad& keypad) { return FitsChoice(keypad, choice); });
    // Tested first, so that a shared serial number is refused instead of the first keypad being
    // taken. Without a serial number several may fit, and the first attached is taken below.
    if (fitting.size() > 1 && !choice.serialNumber.empty()) {
        chosen.refusal = ChoiceRefusal::SERIAL_NUMBER_SHARED;
        for (const Keypad& keypad : fitting) chosen.sharingPorts.push_back(keypad.port);
    } else if (fitting.empty()) {
        // When some attached keypad has no readable port, that one may be the keypad meant, so it
        // cannot be said that none fits.
        chosen.refusal = !choice.port.empty() && AnyPortUnknown(keypads) ? ChoiceRefusal::PORTS_UNREADABLE
                                                                         : ChoiceRefusal::NONE_FITS;
    } else if (keepsToPort && fitting.front().port.empty()) {
        chosen.refusal = ChoiceRefusal::PORT_UNREADABLE;
    } else {
        // The only branch that sets keypad; refusal keeps its default, NONE.
        chosen.keypad = fitting.front();
    }
    return chosen;
}

std::string ChoiceRefusalText(const ChosenKeypad& chosen, const KeypadChoice& choice, const ChoiceWords& words) {
    switch (chosen.refusal) {
    case ChoiceRefusal::NONE:
        return "";
    case ChoiceRefusal::SERIAL_NUMBER_SHARED:
        // Begins with a number, so it needs no capital and does not go through Sentence.
        return std::to_string(chosen.sharingPorts.size()) + " keypads have the serial number " + choice.serialNumber +
               ", on USB ports " + Joined(chosen.sharingPorts) + ": choose one with --port";
    case ChoiceRefusal::NONE_FITS:
        return Sentence(NoneFitsText(choice, words), words);
    case ChoiceRefusal::PORTS_UNREADABLE:
        return Sentence("the USB ports of the attached keypads cannot be read, so none can be chosen by its port",
                        words) +
               words.unchanged;
    case ChoiceRefusal::PORT_UNREADABLE:
        return Sentence("the USB port of the keypad" +
                            (choice.serialNumber.empty() ? "" : " with the serial number " + choice.serialNumber) +
                            " cannot be read, so this run could not keep to it",
                        words) +
               words.unchanged;
    }
    return "";
}

}  // namespace vexo

/*
 * Translates between characters and key codes by scanning two constant tables. Printable keys have
 * a plain and a shifted character and are used in both directions. The special keys are read only
 * from key to character, so the reverse lookup handles Return and Tab by hand.
 */
#include "platform/sim/SimKeyLayout.h"

#include <array>

namespace quill::sim {

namespace {

// One key and the two characters it types, without and with shift.
struct Entry {
    keys::KeyCode keyCode;
    char plain;
    char shifted;
};

// US ANSI layout, printable keys only.
constexpr std::array<Entry, 48> kPrintable{{
    {0, 'a', 'A'},  {1, 's', 'S'},   {2, 'd', 'D'},  {3, 'f', 'F'},  {4, 'h', 'H'},   {5, 'g', 'G'},
    {6, 'z', 'Z'},  {7, 'x', 'X'},   {8, 'c', 'C'},  {9, 'v', 'V'},  {11, 'b', 'B'},  {12, 'q', 'Q'},
    {13, 'w', 'W'}, {14, 'e', 'E'},  {15, 'r', 'R'}, {16, 'y', 'Y'}, {17, 't', 'T'},  {18, '1', '!'},
    {19, '2', '@'}, {20, '3', '#'},  {21, '4', '$'}, {22, '6', '^'}, {23, '5', '%'},  {24, '=', '+'},
    {25, '9', '('}, {26, '7', '&'},  {27, '-', '_'}, {28, '8', '*'}, {29, '0', ')'},  {30, ']', '}'},
    {31, 'o', 'O'}, {32, 'u', 'U'},  {33, '[', '{'}, {34, 'i', 'I'}, {35, 'p', 'P'},  {37, 'l', 'L'},
    {38, 'j', 'J'}, {39, '\'', '"'}, {40, 'k', 'K'}, {41, ';', ':'}, {42, '\\', '|'}, {43, ',', '<'},
    {44, '/', '?'}, {45, 'n', 'N'},  {46, 'm', 'M'}, {47, '.', '>'}, {49, ' ', ' '},  {50, '`', '~'},
}};

struct Special {
    keys::KeyCode keyCode;
    char16_t character;
};

// A character of 0 marks a key that is known but types nothing.
constexpr std::array<Special, 35> kSpecial{{
    {keys::kReturn, u'\r'},     {keys::kKeypadEnter, 0x03}, {keys::kTab, u'\t'},
    {keys::kDelete, 0x7F},      {keys::kEscape, 0x1B},      {keys::kUpArrow, 0xF700},
    {keys::kDownArrow, 0xF701}, {keys::kLeftArrow, 0xF702}, {keys::kRightArrow, 0xF703},
    {keys::kF1, 0xF704},        {keys::kF2, 0xF705},        {keys::kF3, 0xF706},
    {keys::kF4, 0xF707},        {keys::kF5, 0xF708},        {keys::kF6, 0xF709},
    {keys::kF7, 0xF70A},        {keys::kF8, 0xF70B},        {keys::kF9, 0xF70C},
    {keys::kF10, 0xF70D},       {keys::kF11, 0xF70E},       {keys::kF12, 0xF70F},
    {keys::kF13, 0xF710},       {keys::kF14, 0xF711},       {keys::kF15, 0xF712},
    {keys::kF16, 0xF713},       {keys::kF17, 0xF714},       {keys::kF18, 0xF715},
    {keys::kF19, 0xF716},       {keys::kF20, 0xF717},       {keys::kForwardDelete, 0xF728},
    {keys::kHome, 0xF729},      {keys::kEnd, 0xF72B},       {keys::kPageUp, 0xF72C},
    {keys::kPageDown, 0xF72D},  {keys::kCapsLock, 0},
}};

} // namespace

// For example 'a' gives key 0 without shift and 'A' gives key 0 with shift. The plain character is
// tested first, so space, which is the same in both columns, never asks for shift.
std::optional<SimKeyLayout::Key> SimKeyLayout::keyFor(QChar character) {
    for (const auto& entry : kPrintable) {
        if (character == QLatin1Char(entry.plain)) {
            return Key{entry.keyCode, false};
        }
        if (character == QLatin1Char(entry.shifted)) {
            return Key{entry.keyCode, true};
        }
    }
    // Both line endings map to Return, whose own character is "\r", so a typed "\n" reaches the
    // stream as "\r".
    if (character == QLatin1Char('\n') || character == QLatin1Char('\r')) {
        return Key{keys::kReturn, false};
    }
    if (character == QLatin1Char('\t')) {
        return Key{keys::kTab, false};
    }
    return std::nullopt;
}

QString SimKeyLayout::charactersFor(keys::KeyCode keyCode, bool shift) {
    // Shift matters only in this table: key 18 gives "1", or "!" with shift. Special keys give the
    // same character either way.
    for (const auto& entry : kPrintable) {
        if (entry.keyCode == keyCode) {
            return QString(QLatin1Char(shift ? entry.shifted : entry.plain));
        }
    }
    for (const auto& entry : kSpecial) {
        if (entry.keyCode == keyCode) {
            // Without this check the result would be a string holding one null character instead
            // of an empty one.
            return entry.character == 0 ? QString() : QString(QChar(entry.character));
        }
    }
    return {};
}

} // namespace quill::sim

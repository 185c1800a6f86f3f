#include "platform/voice/SpokenText.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace zelmo::platform {

namespace {

constexpr size_t kNone = std::string_view::npos;

/// The voices know English only; a character without a likeness in ASCII is not spoken.
char ToAscii(char32_t character) {
    constexpr char32_t kFirstAccented = U'À';
    constexpr std::string_view kUnaccented = "AAAAAAACEEEEIIIIDNOOOOO OUUUUYTsaaaaaaaceeeeiiiidnooooo ouuuuyty";
    if (character >= ' ' && character <= '~')
        return static_cast<char>(character);
    if (character >= kFirstAccented && character < kFirstAccented + kUnaccented.size())
        return kUnaccented[character - kFirstAccented];
    return character == U'’' ? '\'' : ' ';
}

/// Removes all up to and including the terminator, or everything when there is none; returns what preceded it.
std::string_view TakeUntil(std::string_view& text, std::string_view terminator) {
    const std::string_view taken = text.substr(0, text.find(terminator));
    text.remove_prefix(std::min(text.size(), taken.size() + terminator.size()));
    return taken;
}

bool Skip(std::string_view& text, std::string_view prefix) {
    const bool found = text.starts_with(prefix);
    if (found)
        text.remove_prefix(prefix.size());
    return found;
}

bool IsLetter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

/// The '<' of "a < b" starts none.
bool StartsTag(std::string_view text) {
    return text.size() > 1 && text[0] == '<' && (IsLetter(text[1]) || std::string_view("/!?_").find(text[1]) != kNone);
}

void SkipTag(std::string_view& text) {
    while (!text.empty() && !Skip(text, ">")) {
        const std::string_view character = text.substr(0, 1);
        text.remove_prefix(1);
        // An attribute's value may hold a '>'. A quote that is never closed counts for nothing.
        if ((character == "\"" || character == "'") && text.find(character) != kNone)
            TakeUntil(text, character);
    }
}

std::optional<char> DecodeEntity(std::string_view name) {
    constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [known, character] : kNamed) {
        if (name == known)
            return character;
    }
    if (Skip(name, "#")) {
        const int base = Skip(name, "x") ? 16 : 10;
        uint32_t code = 0;
        std::from_chars(name.data(), name.data() + name.size(), code, base);
        return ToAscii(code);
    }
    return !name.empty() && std::ranges::all_of(name, IsLetter) ? std::optional(' ') : std::nullopt;
}

/// Removes one character, or one entity, and returns what it stands for.
char TakeCharacter(std::string_view& text) {
    constexpr size_t kLongestEntity = 12;
    const size_t end = text.starts_with('&') ? text.substr(0, kLongestEntity).find(';') : kNone;
    const std::optional<char> entity = end == kNone ? std::nullopt : DecodeEntity(text.substr(1, end - 1));
    const char character = entity.value_or(text.front());
    text.remove_prefix(entity ? end + 1 : 1);
    return character;
}

constexpr size_t kLongestPhrase = 200;

bool IsCapital(char character) {
    return character >= 'A' && character <= 'Z';
}

/// A question or an exclamation ends a sentence, and so does a full stop before a capital, unless it closes an
/// abbreviation such as "Dr." or "U.S.": Flite reads "Dr." at the end of a phrase as "drive".
bool EndsSentence(std::string_view text, size_t at) {
    const size_t next = text.find_first_not_of(' ', at + 1);
    if (next == at + 1 || next == kNone)
        return false;
    if (text[at] != '.')
        return true;
    const size_t blank = text.rfind(' ', at);
    const std::string_view word = blank == kNone ? text.substr(0, at) : text.substr(blank + 1, at - blank - 1);
    const bool isAbbreviation = word.empty() || IsCapital(word.back()) || (word.size() < 4 && IsCapital(word.front()));
    return IsCapital(text[next]) && !isAbbreviation;
}

}  // namespace

std::string SpokenText(std::u16string_view markedUp) {
    std::string ascii(markedUp.size(), ' ');
    std::ranges::transform(markedUp, ascii.begin(), ToAscii);

    std::string spoken;
    for (std::string_view rest = ascii; !rest.empty();) {
        if (Skip(rest, "<![CDATA[")) {
            spoken += TakeUntil(rest, "]]>");
        } else if (Skip(rest, "<!--")) {
            TakeUntil(rest, "-->");
            spoken += ' ';
        } else if (StartsTag(rest)) {
            SkipTag(rest);
            spoken += ' ';
        } else {
            spoken += TakeCharacter(rest);
        }
    }
    return spoken;
}

std::string_view TakePhrase(std::string_view& text) {
    std::string_view phrase = text.substr(0, kLongestPhrase);
    if (phrase.size() < text.size()) {
        for (const std::string_view ending : {". ", "? ", "! ", "; ", ", ", " "}) {
            if (const size_t at = phrase.rfind(ending); at != kNone) {
                phrase = phrase.substr(0, at + ending.size());
                break;
            }
        }
    }
    text.remove_prefix(phrase.size());
    return phrase;
}

std::string_view TakeFirstPhrase(std::string_view& text) {
    // The punctuation and the blank after it end the phrase.
    const std::string_view longest = text.substr(0, kLongestPhrase - 1);
    for (size_t at = longest.find_first_of(".?!"); at != kNone; at = longest.find_first_of(".?!", at + 1)) {
        if (EndsSentence(text, at)) {
            const std::string_view phrase = text.substr(0, at + 2);
            text.remove_prefix(phrase.size());
            return phrase;
        }
    }
    return TakePhrase(text);
}

}  // namespace zelmo::platform

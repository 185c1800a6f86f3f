#pragma once

#include <string>
#include <string_view>

namespace zelmo::platform {

/// What a voice reads aloud of a text with XML markup, in printable ASCII: tags and comments become blanks, entities
/// are decoded and accents dropped. Any text is accepted, and nothing that the markup names is ever opened.
std::string SpokenText(std::u16string_view markedUp);

/// Removes the next phrase from the front of a spoken text and returns it. Phrases are short enough to synthesize in
/// one go, and end with a sentence where they can.
std::string_view TakePhrase(std::string_view& text);
/// The same for the first phrase of a text, which is its first sentence where it can be: the voice is heard sooner,
/// and one that is stopped at once has cost little, since Flite plans a whole phrase before it makes any audio.
std::string_view TakeFirstPhrase(std::string_view& text);

}  // namespace zelmo::platform

#include <gtest/gtest.h>

#include "platform/voice/SpokenText.h"

namespace zelmo::test {
namespace {

TEST(SpokenText, DropsMarkupAndDecodesEntities) {
    const std::pair<std::u16string_view, std::string_view> cases[] = {
        {u"<speak>one<silence msec='5'/>two</speak>", " one two "},
        {u"<?xml version='1.0'?><audio src=\"/etc/a>b\">x</audio>", "  x "},
        {u"a<!-- <b> it's -->c<![CDATA[<d> &amp;]]>", "a c<d> &amp;"},
        {u"&lt;b&gt; &amp;amp; &quot;&apos; &#65;&#x42;&#233; &nbsp;.", "<b> &amp; \"' ABe  ."},
        {u"R&D; AT&T, 1 < 2 > 0 &;", "R  AT&T, 1 < 2 > 0 &;"},
        {u"&#0;&#99999999999;&#x110000;", " &#99999999999; "},
        {u"café, it’s\t\xD800日本", "cafe, it's    "},
        {u"<b's>bold", " bold"},
        {u"cut <voice name=\"x", "cut  "},
        {u"cut <!-- x", "cut  "},
        {u"<", "<"},
    };
    for (const auto& [markedUp, spoken] : cases)
        EXPECT_EQ(platform::SpokenText(markedUp), spoken);
}

TEST(SpokenText, IsCutIntoShortPhrasesAtSentencesAndNothingIsLost) {
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "This sentence, like the others, is short. ";
    const size_t sentences = text.size();
    text += std::string(1000, 'x');

    std::string joined;
    for (std::string_view rest = text; !rest.empty();) {
        const std::string_view phrase = platform::TakePhrase(rest);
        joined += phrase;
        EXPECT_LE(phrase.size(), 200u);
        EXPECT_TRUE(joined.size() > sentences || phrase.ends_with("short. ")) << phrase;
    }
    EXPECT_EQ(joined, text);
}

TEST(SpokenText, BeginsWithASentenceAloneButNotWithAnAbbreviation) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Thank you for calling. Please hold.", "Thank you for calling. "},
        {"Really? Yes! Go.", "Really? "},
        {"Dr. Who and Mr. Smith are in the U.S. now. They wait.", "Dr. Who and Mr. Smith are in the U.S. now. "},
        {"It costs 1.50 a minute. or so.  Bye.", "It costs 1.50 a minute. or so. "},
        {"One sentence.", "One sentence."},
        {"No end at all", "No end at all"},
    };
    for (const auto& [text, phrase] : cases) {
        std::string_view rest = text;
        EXPECT_EQ(platform::TakeFirstPhrase(rest), phrase);
        EXPECT_EQ(std::string(phrase) + std::string(rest), text);
    }

    const std::string longSentence = std::string(300, 'x') + ". Then another.";
    std::string_view rest = longSentence;
    std::string_view other = longSentence;
    EXPECT_EQ(platform::TakeFirstPhrase(rest), platform::TakePhrase(other)) << "beyond a phrase's length";
}

}  // namespace
}  // namespace zelmo::test

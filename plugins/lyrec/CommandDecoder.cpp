#include "plugins/lyrec/CommandDecoder.h"

#include <sphinxbase/err.h>

#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "plugins/lyrec/Pronunciations.h"

namespace zelmo::lyrec {

namespace {

constexpr const char* kPhones =
    "AA AE AH AO AW AY B CH D DH EH ER EY F G HH IH IY JH K L M N NG OW OY P R S SH T TH UH UW V W Y Z ZH";

// Free phones fit any sound better than a command does, so they pay for it. The figures balance missed commands
// against invented ones on telephone-band speech.
constexpr double kOtherSpeechProbability = 1e-12;
constexpr double kPhoneProbability = 1e-10;
constexpr double kFurtherCommandProbability = 1e-30;
constexpr double kTrailingSpeechProbability = 1e-38;

void Require(bool condition, const char* failure) {
    if (!condition)
        throw std::runtime_error(failure);
}

std::vector<std::string> SplitWords(const std::string& text) {
    std::istringstream stream(text);
    return {std::istream_iterator<std::string>(stream), {}};
}

ps_decoder_t* NewDecoder() {
    // The library sets up its front end through static variables.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    [[maybe_unused]] static const bool quiet = (err_set_logfp(nullptr), true);

    // The beams are wide because a path must survive paying for other speech at its very start.
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), true, "-hmm", LYREC_MODEL_DIR "/en-us", "-bestpath", "no", "-remove_silence",
                    "no", "-beam", "1e-80", "-pbeam", "1e-80", "-wbeam", "1e-60", nullptr);
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    Require(decoder, "cannot load the acoustic model");
    return decoder;
}

/// The model is for 16 kHz.
std::vector<int16_t> DoubleRate(const Utterance& utterance) {
    std::vector<int16_t> doubled;
    doubled.reserve(2 * utterance.size());
    int16_t previous = 0;
    for (const int16_t sample : utterance) {
        doubled.push_back(static_cast<int16_t>((previous + sample) / 2));
        doubled.push_back(sample);
        previous = sample;
    }
    return doubled;
}

}  // namespace

/// Builds a decoder's finite-state grammar together with the dictionary that it needs.
class CommandDecoder::Grammar {
public:
    enum State : int { Start, End, OtherSpeech, FirstInsideCommand };

    Grammar(ps_decoder_t* decoder, int mostStatesInsideCommands)
        : decoder_(decoder),
          model_(fsg_model_init(kName, ps_get_logmath(decoder), 1, FirstInsideCommand + mostStatesInsideCommands),
                 fsg_model_free) {
        model_->start_state = Start;
        model_->final_state = End;
        fsg_model_null_trans_add(model_.get(), Start, End, 0);
        fsg_model_null_trans_add(model_.get(), OtherSpeech, End, 0);
    }

    int NewState() { return nextState_++; }

    /// Returns the name that the word has in results. It is a number, as one word may be part of several commands.
    std::string NewWord(const std::vector<std::string>& pronunciations) {
        Require(!pronunciations.empty(), "unknown word");
        std::string name = std::to_string(nextWord_++);
        for (size_t i = 0; i < pronunciations.size(); ++i) {
            const std::string variant = i == 0 ? name : name + '(' + std::to_string(i + 1) + ')';
            Require(ps_add_word(decoder_, variant.c_str(), pronunciations[i].c_str(), false) >= 0, "unknown phone");
        }
        return name;
    }

    void Link(int from, int to, const std::string& word, double probability) {
        fsg_model_trans_add(model_.get(), from, to, logmath_log(ps_get_logmath(decoder_), probability),
                            fsg_model_word_add(model_.get(), word.c_str()));
    }

    void Install() {
        Require(ps_set_fsg(decoder_, kName, model_.get()) == 0 && ps_set_search(decoder_, kName) == 0,
                "cannot install the grammar");
    }

private:
    static constexpr const char* kName = "commands";

    ps_decoder_t* decoder_;
    std::unique_ptr<fsg_model_t, int (*)(fsg_model_t*)> model_;
    int nextState_ = FirstInsideCommand;
    int nextWord_ = 0;
};

CommandDecoder::CommandDecoder(const std::string& commands) : decoder_(NewDecoder(), ps_free) {
    Grammar grammar(decoder_.get(), static_cast<int>(SplitWords(commands).size()));
    std::istringstream list(commands + ',');
    for (std::string command; std::getline(list >> std::ws, command, ',');)
        AddCommand(grammar, command.substr(0, command.find_last_not_of(' ') + 1));

    for (const std::string& phone : SplitWords(kPhones)) {
        const std::string word = grammar.NewWord({phone});
        grammar.Link(Grammar::Start, Grammar::OtherSpeech, word, kOtherSpeechProbability * kPhoneProbability);
        grammar.Link(Grammar::End, Grammar::OtherSpeech, word, kTrailingSpeechProbability);
        grammar.Link(Grammar::OtherSpeech, Grammar::OtherSpeech, word, kPhoneProbability);
    }
    grammar.Install();
}

void CommandDecoder::AddCommand(Grammar& grammar, const std::string& command) {
    const std::vector<std::string> words = SplitWords(command);
    Require(!words.empty(), "empty command");
    int from = Grammar::Start;
    for (const std::string& spelling : words) {
        const std::string word = grammar.NewWord(FindPronunciations(spelling));
        const int to = &spelling == &words.back() ? Grammar::End : grammar.NewState();
        grammar.Link(from, to, word, 1);
        if (from == Grammar::Start)
            grammar.Link(Grammar::End, to, word, kFurtherCommandProbability);
        if (to == Grammar::End)
            commandByLastWord_[word] = command;
        from = to;
    }
}

std::vector<std::string> CommandDecoder::Decode(const Utterance& utterance) {
    // Given the whole utterance at once, the decoder adapts to its line and speaker from the first word on.
    const std::vector<int16_t> samples = DoubleRate(utterance);
    ps_start_utt(decoder_.get());
    ps_process_raw(decoder_.get(), samples.data(), samples.size(), /*no_search=*/false, /*full_utt=*/true);
    ps_end_utt(decoder_.get());

    std::vector<std::string> commands;
    const char* hypothesis = ps_get_hyp(decoder_.get(), nullptr);
    for (const std::string& word : SplitWords(hypothesis ? hypothesis : "")) {
        if (const auto found = commandByLastWord_.find(word); found != commandByLastWord_.end())
            commands.push_back(found->second);
    }
    return commands;
}

}  // namespace zelmo::lyrec

#pragma once

#include <pocketsphinx.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugins/lyrec/UtteranceDetector.h"

namespace zelmo::lyrec {

/// A PocketSphinx decoder that listens for a few commands. For one thread at a time.
///
/// In its grammar an utterance is a run of commands, then a run of arbitrary phones ("yes please"); either may be
/// empty. Without the phones every cough would have to be taken for the nearest command.
class CommandDecoder {
public:
    /// The commands are separated by commas, and each is one or more English words. Throws when one is empty, a word
    /// is unknown or the acoustic model is missing.
    explicit CommandDecoder(const std::string& commands);

    /// The commands in the utterance, in order and spelt as they were given.
    std::vector<std::string> Decode(const Utterance& utterance);

private:
    class Grammar;

    void AddCommand(Grammar& grammar, const std::string& command);

    std::unique_ptr<ps_decoder_t, int (*)(ps_decoder_t*)> decoder_;
    std::map<std::string, std::string> commandByLastWord_;
};

}  // namespace zelmo::lyrec

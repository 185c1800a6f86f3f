// All that the readers have in common. A format adds its texts, a way to recognise it, and a SampleReader.
#pragma once

#include <memory>

#include "converter/files/AudioFile.h"
#include "converter/files/Input.h"
#include "converter/files/OpenState.h"

namespace zelmo {

/// Decodes an input whose format has been recognised.
class SampleReader {
public:
    virtual ~SampleReader() = default;

    /// Gives up to one block and returns the number of samples; 0 at the end.
    virtual int Read(int16_t* pcm) = 0;
};

using SampleReaderPtr = std::unique_ptr<SampleReader>;

/// The states of a reader, for either interface and its kind of input.
template <class Interface, class InputKind>
class DecoderBase : public Interface {
public:
    void Read(int16_t* pcm, int* samplesOut) final { *samplesOut = state_.Get().reader->Read(pcm); }
    void Close() override { state_.Close(); }

protected:
    explicit DecoderBase(const StateTexts& texts) : state_(texts) {}

    /// Whether an input of that name is worth opening.
    virtual bool AcceptsName(const std::string& /*name*/) const { return true; }
    /// Null, with io unchanged, when the input is in another format.
    virtual SampleReaderPtr Recognise(const std::string& name, InputKind& input, FrameInfo& io) = 0;

    bool OpenWith(const std::string& name, FrameInfo& io, FunctionRef<std::unique_ptr<InputKind>()> openInput) {
        state_.RequireClosed();
        if (!AcceptsName(name))
            return false;
        Opened opened{openInput(), nullptr};
        opened.reader = Recognise(name, *opened.input, io);
        if (opened.reader)
            state_.Open(std::move(opened));
        return state_.IsOpen();
    }

private:
    struct Opened {
        std::unique_ptr<InputKind> input;
        SampleReaderPtr reader;  ///< refers to the input
    };

    OpenState<Opened> state_;
};

class FileDecoder : public DecoderBase<AudioFileDecoder, FileInput> {
public:
    bool Open(const std::string& path, FrameInfo& io) final;

protected:
    explicit FileDecoder(const FileTexts& texts) : DecoderBase(texts.state), texts_(texts) {}

private:
    FileTexts texts_;
};

class MemoryDecoder : public DecoderBase<AudioFileMemoryDecoder, MemoryInput> {
public:
    bool Open(const std::string& fileName, const void* data, unsigned size, FrameInfo& io) final;

protected:
    using DecoderBase::DecoderBase;
};

/// For the formats that hold nothing but their place in the image, and so have nothing to close.
class PlainMemoryDecoder : public MemoryDecoder {
public:
    void Close() final {}

protected:
    explicit PlainMemoryDecoder(const char* disposed)
        : MemoryDecoder({.alreadyCreated = "decoder is already created", .disposed = disposed, .alreadyDisposed = ""}) {
    }
};

}  // namespace zelmo

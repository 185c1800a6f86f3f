#include "converter/files/Input.h"

#include <algorithm>

#include "common/Exception.h"

namespace zelmo {
namespace {

constexpr size_t kBufferBytes = 64 * 1024;

int LowerCase(char letter) {
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter;
}

}  // namespace

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && std::equal(ending.rbegin(), ending.rend(), text.rbegin(),
                                                      [](char a, char b) { return LowerCase(a) == LowerCase(b); });
}

std::span<const uint8_t> Input::Peek(size_t count) {
    return Fetch(std::min<uint64_t>(count, end_ - position_));
}

std::span<const uint8_t> Input::Take(size_t count) {
    const std::span<const uint8_t> bytes = Peek(count);
    Skip(bytes.size());
    return bytes;
}

FileInput::FileInput(platform::File file, const char* readFailed) : file_(std::move(file)), readFailed_(readFailed) {}

std::optional<WavFormat> FileInput::EnterWavData() {
    const std::optional<WavHeader> header = ReadWavHeader(file_);
    if (!header)
        return std::nullopt;
    position_ = bufferStart_ = file_.Position();
    end_ = position_ + header->dataSize;
    return header->format;
}

std::optional<WavFormat> FileInput::EnterRecordedWavData() {
    const std::optional<WavFormat> format = EnterWavData();
    if (end_ == position_)
        end_ = UINT64_MAX;
    return format;
}

std::span<const uint8_t> FileInput::Fetch(size_t count) {
    if (position_ + count > bufferStart_ + buffer_.size() && !bufferReachesEnd_)
        Refill(std::max(count, kBufferBytes));
    const auto rest = std::span(buffer_).subspan(position_ - bufferStart_);
    return rest.first(std::min(count, rest.size()));
}

void FileInput::Refill(size_t size) {
    buffer_.resize(size);
    bufferStart_ = position_;
    if (file_.Seek(position_)) {
        if (const std::optional<size_t> read = file_.Read(buffer_.data(), size)) {
            buffer_.resize(*read);
            bufferReachesEnd_ = *read < size;
            return;
        }
    }
    buffer_.clear();
    Throw(readFailed_);
}

MemoryInput::MemoryInput(std::span<const uint8_t> image) : image_(image) {
    end_ = image.size();
}

std::optional<WavFormat> MemoryInput::EnterWavData() {
    const std::optional<WavImage> wav = ParseWavImage(image_);
    if (!wav)
        return std::nullopt;
    position_ = wav->data.data() - image_.data();
    end_ = position_ + wav->data.size();
    return wav->format;
}

}  // namespace zelmo

// A host's own speech engine, with the results that ours never gives.
#include <cstdint>
#include <cstring>

extern "C" {

uint8_t Create(int32_t* handle, const char*, int32_t) {
    *handle = 77;
    return true;
}

void Destroy(int32_t) {}

uint8_t ProcessWavePCMA(int32_t, const uint8_t*, int32_t, char* result, int32_t resultSize) {
    static int frames = 0;
    switch (++frames) {
        case 1:
            std::memcpy(result, "yes\r\n", sizeof "yes\r\n");
            return true;
        case 2:
            return false;
        case 4:
            std::memset(result, 'x', resultSize);
            return true;
        default:
            return true;
    }
}

}  // extern "C"

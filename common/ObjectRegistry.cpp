#include "common/ObjectRegistry.h"

#include "common/Format.h"
#include "common/Guard.h"

namespace zelmo {

bool ObjectRegistry::Register(const void* object, std::optional<std::string> name, const char* kind,
                              const char* function, std::source_location where) {
    const std::lock_guard lock(section_);
    if (index_.Find(object))
        return false;
    index_.Add(object, entries_.Append({object, std::move(name), kind, function, where, platform::GetLocalTime()}));
    return true;
}

bool ObjectRegistry::Unregister(const void* object) {
    const std::lock_guard lock(section_);
    if (!index_.Find(object))
        return false;
    entries_.Unlink(index_.Remove(object));
    return true;
}

void ObjectRegistry::Rename(const void* object, std::string name) {
    const std::lock_guard lock(section_);
    if (const auto* node = index_.Find(object))
        (*node)->name = std::move(name);
}

size_t ObjectRegistry::Count() {
    const std::lock_guard lock(section_);
    return entries_.GetCount();
}

void ObjectRegistry::Dump(ILog& log) {
    const std::lock_guard lock(section_);
    for (const Entry& entry : entries_) {
        IgnoreFailure([&] {
            const std::string title = entry.name ? std::string(entry.kind) + " " + *entry.name : entry.kind;
            const platform::LocalTime& time = entry.registered;
            log.Write(FormatStdString("%s 0x%lx (allocated at %04u%02u%02u %02u:%02u:%02u.%03u) file %s line %i",
                                      title.c_str(), AddressOf(entry.object), time.year, time.month, time.day,
                                      time.hour, time.minute, time.second, time.millisecond, entry.where.file_name(),
                                      static_cast<int>(entry.where.line())),
                      LogLevel::Debug);
        });
    }
}

}  // namespace zelmo

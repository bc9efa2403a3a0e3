#include "ReleaseArchive.h"

#include "ArchiveMember.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace lumatra {

namespace {

struct ReaderFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

ArchiveMember::Type typeOf(archive_entry* entry)
{
    if (archive_entry_hardlink(entry))
        return ArchiveMember::Type::hardlink;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return ArchiveMember::Type::file;
    case AE_IFDIR: return ArchiveMember::Type::directory;
    case AE_IFLNK: return ArchiveMember::Type::symlink;
    default: return ArchiveMember::Type::other;
    }
}

ToolsInstallFailure writeFailure(archive* writer)
{
    // For the log: the helper's other output reaches it.
    std::fprintf(stderr, "%s\n", archive_error_string(writer) ? archive_error_string(writer) : "");
    return ToolsInstallFailure(archive_errno(writer) == ENOSPC ? ToolsInstallFailure::diskFull
                                                               : ToolsInstallFailure::writeFailed);
}

} // namespace

std::optional<ToolsInstallFailure> ReleaseArchive::unpack(const QString& archivePath,
                                                          const QString& folder, qint64 maximum,
                                                          const volatile std::sig_atomic_t* stop)
{
    std::unique_ptr<archive, ReaderFree> reader(archive_read_new());
    std::unique_ptr<archive, WriterFree> writer(archive_write_disk_new());
    if (!reader || !writer)
        return ToolsInstallFailure(ToolsInstallFailure::writeFailed);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // The library's own guards as well as ours: never through a link, never
    // "..". (Absolute names are refused by ArchiveMember; the name written is
    // the folder's absolute path with the checked one below it.) Permissions
    // as the umask allows, no owner.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(),
                                   64 * 1024) != ARCHIVE_OK)
        return ToolsInstallFailure(ToolsInstallFailure::badArchive);

    qint64 written = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        if (*stop)
            return std::nullopt;
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        if (next != ARCHIVE_OK)
            return ToolsInstallFailure(ToolsInstallFailure::badArchive);
        const QString name = QString::fromUtf8(archive_entry_pathname(entry));
        const char* link = archive_entry_symlink(entry);
        const ArchiveMember member{name, typeOf(entry),
                                   link ? QString::fromUtf8(link) : QString()};
        const auto path = member.safePath();
        if (!path)
            return ToolsInstallFailure(ToolsInstallFailure::unsafeMember, name);
        if (path->isEmpty())
            continue;
        archive_entry_set_pathname(entry, QFile::encodeName(folder + u'/' + *path).constData());
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return writeFailure(writer.get());
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
               ARCHIVE_OK) {
            if (*stop)
                return std::nullopt;
            written += qint64(size);
            if (written > maximum)
                return ToolsInstallFailure(ToolsInstallFailure::oversized);
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                return writeFailure(writer.get());
        }
        if (read != ARCHIVE_EOF)
            return ToolsInstallFailure(ToolsInstallFailure::badArchive);
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return writeFailure(writer.get());
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return writeFailure(writer.get());
    return std::nullopt;
}

} // namespace lumatra

/*
 * Judges a module file by its bytes, without loading it. checkModule first has elfDamage follow
 * the ELF header to the segment and section tables and test that everything they point to lies
 * inside the file. Only a file that passes is hashed and compared with the SHA-256 recorded beside
 * it. The first finding ends the check, and its kind separates a file that is no usable module
 * from a damaged one.
 */
#include "net/ModuleIntegrity.h"

#include <elf.h>
#include <QCryptographicHash>
#include <QFile>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace moye {
namespace {

// The native ELF layout: a module built for another word size cannot be loaded anyway.
#if defined(__LP64__)
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
using Shdr = Elf64_Shdr;
constexpr unsigned char NativeClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
using Shdr = Elf32_Shdr;
constexpr unsigned char NativeClass = ELFCLASS32;
#endif

// Written as a subtraction because offset + length could wrap around. For size 100, offset 90 and
// length 20 it compares 20 with 10 and fails; the first test keeps the subtraction from going
// below zero.
bool inside(quint64 offset, quint64 length, quint64 size) {
    return offset <= size && length <= size - offset;
}

// A seek beyond the end may succeed, so the byte count of the read decides whether the structure
// was complete.
template <typename T>
bool readAt(QFile& file, quint64 offset, T& out) {
    return file.seek(static_cast<qint64>(offset)) &&
           file.read(reinterpret_cast<char*>(&out), sizeof out) == sizeof out;
}

ModuleCheck elfDamage(QFile& file) {
    const quint64 size = static_cast<quint64>(file.size());
    const auto damaged = [](const QString& why) { return ModuleCheck{ModuleCheck::Damaged, why}; };
    Ehdr header{};
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return {ModuleCheck::NotAModule, u"不是可加载的模块文件"_s};
    if (header.e_ident[EI_CLASS] != NativeClass || header.e_type != ET_DYN)
        return {ModuleCheck::NotAModule, u"不是本机可用的模块文件"_s};
    // The entry size must equal the native structure because the loop below steps by sizeof(Phdr).
    if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0 ||
        !inside(header.e_phoff, quint64(header.e_phnum) * sizeof(Phdr), size))
        return damaged(u"程序头不完整"_s);
    for (int i = 0; i < header.e_phnum; ++i) {
        Phdr segment{};
        if (!readAt(file, header.e_phoff + quint64(i) * sizeof(Phdr), segment))
            return damaged(u"程序头不完整"_s);
        if (segment.p_type == PT_LOAD && !inside(segment.p_offset, segment.p_filesz, size))
            return damaged(u"文件不完整（被截断）"_s);
    }
    // A linker always writes the section table last: a cut file loses it first.
    if (header.e_shnum == 0 || header.e_shentsize != sizeof(Shdr) ||
        !inside(header.e_shoff, quint64(header.e_shnum) * sizeof(Shdr), size))
        return damaged(u"文件不完整（被截断）"_s);
    for (int i = 0; i < header.e_shnum; ++i) {
        Shdr section{};
        if (!readAt(file, header.e_shoff + quint64(i) * sizeof(Shdr), section))
            return damaged(u"节头不完整"_s);
        // SHT_NOBITS sections such as .bss take no room in the file, so their size may exceed it
        // in a whole module.
        if (section.sh_type != SHT_NOBITS && !inside(section.sh_offset, section.sh_size, size))
            return damaged(u"文件不完整（被截断）"_s);
    }
    return {};
}

}  // namespace

ModuleCheck checkModule(const QString& modulePath) {
    QFile file(modulePath);
    if (!file.open(QIODevice::ReadOnly))
        return {ModuleCheck::NotAModule, file.errorString()};
    if (ModuleCheck check = elfDamage(file); check.kind != ModuleCheck::Whole)
        return check;

    QFile recorded(modulePath + u".sha256"_s);
    // Without a recorded checksum the structural check alone decides.
    if (!recorded.exists())
        return {};
    if (!recorded.open(QIODevice::ReadOnly))
        return {ModuleCheck::Damaged, u"校验文件无法读取（"_s + recorded.errorString() + u"）"_s};
    // Takes the first word, so a line with a file name after the digest works too. Lower case
    // matches toHex(); an empty record matches no digest and counts as damage.
    const QByteArray expected = recorded.readAll().simplified().split(' ').value(0).toLower();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // elfDamage has moved the read position, and addData hashes from the current one to the end.
    if (!file.seek(0) || !hash.addData(&file))
        return {ModuleCheck::Damaged, file.errorString()};
    if (hash.result().toHex() != expected)
        return {ModuleCheck::Damaged, u"校验和与安装时记录的不符"_s};
    return {};
}

}  // namespace moye

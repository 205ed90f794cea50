#pragma once

#include <QString>

namespace moye {

// Whether a shared-object module is whole before it is mapped: a module cut short (a
// failed copy or update) maps without complaint and dies with SIGBUS at the first
// touch of a missing page. Checked: the ELF header, that every loaded segment and every
// section lies inside the file, and, when the build recorded one beside the module
// (<module>.sha256: the SHA-256 in hex, as sha256sum writes it), its checksum.
struct ModuleCheck {
    enum Kind {
        Whole,
        NotAModule,  // no shared object of this machine at all
        Damaged,     // one cut short or changed since the build
    } kind = Whole;
    QString why;  // what is wrong, in words for the user
};
ModuleCheck checkModule(const QString& modulePath);

}  // namespace moye

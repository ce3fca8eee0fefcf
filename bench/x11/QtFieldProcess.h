#pragma once

#include "FieldProcess.h"

/// The tests' Qt field in its own process on the X server (see FieldProcess).
class QtFieldProcess : public FieldProcess {
public:
    QtFieldProcess()
        : FieldProcess(QStringLiteral(QUILL_QT_FIELD)) {}
};

#pragma once

#include "diagnostics/LogRedaction.h"
#include "diagnostics/redaction/RedactionText.h"

#include <QString>

/// The free-text rules, in the order `LogRedaction::sanitizeText` applies them.
namespace quill::redaction {

/// Private key blocks, BEGIN line to END line, also across entries (`continuation`): "***".
void maskPrivateKeys(QString& s, LogRedaction::Continuation& continuation);
/// Secrets the process holds, masked wherever they appear.
void maskKnownSecrets(QString& s);
/// "scheme://user:password@host" (slashes also JSON-escaped): "scheme://user:***@host".
void maskUrlPasswords(Redactor& r);
/// "-u user:password", "--user user:password", "--user=user:password": "-u user:***".
void maskCommandLineUsers(Redactor& r);
/// "Bearer <credential>": "Bearer ***".
void maskBearer(Redactor& r);
/// "token: <value>", "installation token = <value>": "token: ***".
void maskTokenAssignments(Redactor& r);
/// The values of secret key/value pairs (JSON, headers, assignments).
void maskSecretValues(Redactor& r);
/// Secret parameters of a URL query.
void maskQuerySecrets(Redactor& r);
/// Runs of word characters: provider keys and credentials of known shapes, base64 runs holding one,
/// hexadecimal secrets, 8-character codes.
void maskRuns(Redactor& r);

} // namespace quill::redaction

#pragma once
// The script API's JSON texts: a reader over a text the caller owns, refused with the script's
// error message when the text does not parse or is not one JSON object.
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"

class JSONRead;

namespace JSONUtility
{
// Parses text in place (it is modified and must outlive the reader). Null, with error set, for a
// parse error ("JSON parse error: ...") or a root that is no object; free with DestroyReader.
JSONRead* CreateReaderFromString(core::string& text, core::string& error, TransferInstructionFlags flags);
void DestroyReader(JSONRead* reader);
// The English text of a parse error code of the JSON library; "Unknown error." past the known codes.
const char* ParseErrorMessage(int code);

// The object's serializable fields as one JSON object, appended to text (compact, or indented when
// pretty). A null object leaves text as it is.
void SerializeObject(MonoObject* object, core::string& text, bool pretty, TransferInstructionFlags flags);
// A new instance of klass (its default constructor run; what it throws is logged) filled from text,
// or null with error set when the text is refused. text is parsed in place.
MonoObject* DeserializeObject(core::string& text, MonoClass* klass, core::string& error,
                              TransferInstructionFlags flags);
// The fields of object that text names; false with error set when the text is refused.
bool DeserializeObjectOverwriting(core::string& text, MonoObject* object, core::string& error,
                                  TransferInstructionFlags flags);
} // namespace JSONUtility

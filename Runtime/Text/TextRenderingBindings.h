#pragma once
// Registers the text-rendering module's internal calls (Font, TextGenerator) with the scripting runtime.
void ExportTextRenderingBindings();

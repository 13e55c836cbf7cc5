#!/usr/bin/env python3
"""english_table.py TS OUT: writes the English texts of the engine's table (context velmora::Message
of the translation file TS, keyed by their ids) as a C++ source file OUT for velmora-batch, which
needs them without Qt. A text left unfinished, or an id without its English, stops the build."""
import sys
import xml.etree.ElementTree as ET


def literal(text):
    out = []
    for byte in text.encode("utf-8"):
        c = chr(byte)
        if c == "\\" or c == '"':
            out.append("\\" + c)
        elif c == "\n":
            out.append("\\n")
        elif 32 <= byte < 127:
            out.append(c)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def main(ts, out):
    rows = []
    for context in ET.parse(ts).getroot().iter("context"):
        if context.findtext("name") != "velmora::Message":
            continue
        for message in context.iter("message"):
            name = message.findtext("comment")
            translation = message.find("translation")
            if not name or translation is None or translation.get("type") or not translation.text:
                sys.exit(f"{ts}: no finished English for {name or message.findtext('source')!r}")
            rows.append(f"    {{ {literal(name)}, {literal(translation.text)} }},")
    if not rows:
        sys.exit(f"{ts}: no texts of velmora::Message")
    with open(out, "w", encoding="utf-8") as f:
        f.write(f"// Made by cli/english_table.py from {ts}.\n")
        f.write('#include "cli/english_texts.h"\n\nnamespace velmora {\n\n')
        f.write("const EnglishText kEnglishTexts[] = {\n" + "\n".join(rows) + "\n};\n")
        f.write("const std::size_t kEnglishTextCount = std::size(kEnglishTexts);\n\n} // namespace velmora\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: english_table.py TS OUT")
    main(sys.argv[1], sys.argv[2])

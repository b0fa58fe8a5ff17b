"""Build step: writes the doc texts of an extension module's type stub as C++.

    python stub_docs.py library/<module>.pyi <module> <output.cpp>

The stub (library/<module>.pyi) is where each operation's doc text is written: editors read it
there, and this step compiles the same texts into the module (a DocTable, binding.hpp), so that
`help()` shows them too. The texts are taken as `inspect.cleandoc` leaves them. The output is
rewritten only when it changes.
"""

import ast
import sys


def c_literal(text):
    """`text` as adjacent C++ string literals, one per line; bytes outside printable ASCII, quotes,
    backslashes and question marks (trigraphs) as octal escapes."""
    if text == "":
        return '""'
    pieces = []
    for line in text.encode("utf-8").split(b"\n"):
        pieces.append(line + b"\n")
    pieces[-1] = pieces[-1][:-1]
    if pieces[-1] == b"":
        pieces.pop()
    out = []
    for piece in pieces:
        chars = []
        for byte in piece:
            if 0x20 <= byte < 0x7F and byte not in b'"\\?':
                chars.append(chr(byte))
            else:
                chars.append("\\%03o" % byte)
        out.append('"' + "".join(chars) + '"')
    return "\n        ".join(out)


def table_source(stub_path, module):
    with open(stub_path, encoding="utf-8") as f:
        tree = ast.parse(f.read(), stub_path)
    module_doc = ast.get_docstring(tree, clean=True)
    lines = [
        f"// Made from {stub_path.replace(chr(92), '/').split('/')[-1]} at build time (src/bindings/stub_docs.py); do not edit.",
        '#include "binding.hpp"',
        "",
        "static const camgrind::bind::DocTable camgrind_stub_docs(",
        f'    "{module}",',
        "    " + ("nullptr" if module_doc is None else c_literal(module_doc)) + ",",
        "    {",
    ]
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            doc = ast.get_docstring(node, clean=True)
            if doc is not None:
                lines.append(f'        {{"{node.name}",')
                lines.append("         " + c_literal(doc).replace("\n        ", "\n         ") + "},")
    lines.append("    });")
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    stub_path, module, out_path = argv[1:]
    text = table_source(stub_path, module)
    try:
        with open(out_path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/env python3
"""Puts the page together into one file: map220.html with its style, its script, the worker's
script (the Emscripten build's module and worker.js), the WebAssembly and fflate (fflate/, which
packs the .zip of a batch, under its licence) inside.

    assemble_page.py WEB_DIR MODULE.js MODULE.wasm VERSION OUT.html
"""
import base64
import json
import pathlib
import sys


def zip_library(web):
    """fflate's script, behind a comment that names its release and holds its licence."""
    folder = web / "fflate"
    version = json.loads((folder / "package.json").read_text(encoding="utf-8"))["version"]
    licence = (folder / "LICENSE").read_text(encoding="utf-8").strip()
    if "*/" in licence:
        sys.exit("assemble_page.py: fflate/LICENSE holds '*/', which would end its comment")
    return "\n".join([
        f"/* fflate {version}, from the npm registry's fflate package (umd/index.js).",
        "",
        licence,
        "*/",
        (folder / "fflate.min.js").read_text(encoding="utf-8"),
    ])


def main():
    web_dir, module_js, module_wasm, version, out = sys.argv[1:]
    web = pathlib.Path(web_dir)
    page = (web / "page.html").read_text(encoding="utf-8")
    wasm = base64.b64encode(pathlib.Path(module_wasm).read_bytes()).decode("ascii")
    worker = "\n".join([
        pathlib.Path(module_js).read_text(encoding="utf-8"),
        'const map220_wasm_base64 = "' + wasm + '";',
        (web / "worker.js").read_text(encoding="utf-8"),
    ])
    script = (web / "page.js").read_text(encoding="utf-8").replace("@MAP220_VERSION@", version)
    parts = {
        "/*@PAGE_CSS@*/": (web / "page.css").read_text(encoding="utf-8"),
        "/*@ZIP_JS@*/": zip_library(web),
        "/*@PAGE_JS@*/": script,
        "/*@WORKER_JS@*/": worker,
        "@MAP220_VERSION@": version,
    }
    for name, text in parts.items():
        if name != "@MAP220_VERSION@" and "</script" in text.lower():
            sys.exit(f"assemble_page.py: {name} holds '</script', which would end its element")
        if name not in page:
            sys.exit(f"assemble_page.py: page.html has no {name}")
        page = page.replace(name, text)
    pathlib.Path(out).write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()

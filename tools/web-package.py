#!/usr/bin/env python3
"""Packs one resource folder into a data package for the web page, with
emscripten's file packager, the same bytes from every build of the same
files: the files go in sorted by name (the packager would take them in the
order the file system lists them), and the package id that the loader
carries is made from the package's content instead of at random.

  web-package.py PACKAGER FOLDER SOURCE_DIR MOUNT   (in the site folder)

writes FOLDER.data and FOLDER.js.
"""
import hashlib
import pathlib
import re
import subprocess
import sys
import uuid

packager, name, source, mount = sys.argv[1:5]
source = pathlib.Path(source)
files = sorted(p for p in source.rglob('*') if p.is_file())
args = [sys.executable, packager, f'{name}.data', f'--js-output={name}.js']
for f in files:
    args += ['--preload', f'{f}@{mount}/{f.relative_to(source).as_posix()}']
subprocess.run(args, check=True)

loader = pathlib.Path(f'{name}.js')
digest = hashlib.sha256(pathlib.Path(f'{name}.data').read_bytes()).digest()
package_id = str(uuid.UUID(bytes=digest[:16], version=4))
text, count = re.subn(r'"package_uuid": "[0-9a-f-]{36}"', f'"package_uuid": "{package_id}"', loader.read_text())
if count != 1:
    sys.exit(f'web-package: no package id in {loader}')
loader.write_text(text)

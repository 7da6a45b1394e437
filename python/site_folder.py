"""Prints where under PREFIX (argv[1]) the package goes so this interpreter finds it.

The interpreter's own search path decides: Debian's python3 reads lib/python3/dist-packages
under /usr but lib/python3.X/dist-packages under /usr/local. For a prefix it does not search,
its installation scheme's folder (the package then needs PYTHONPATH).
"""

import os
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
for entry in sys.path:
    folder = os.path.relpath(entry, prefix) if entry.startswith(prefix + os.sep) else ""
    # Under lib/ of the prefix itself: /usr/local/lib/... is not /usr's.
    if folder.startswith("lib" + os.sep) and os.path.basename(entry) in ("dist-packages",
                                                                         "site-packages"):
        print(folder)
        break
else:
    names = sysconfig.get_scheme_names()
    scheme = "deb_system" if "deb_system" in names else sysconfig.get_default_scheme()
    print(sysconfig.get_path("platlib", scheme, vars={"base": "", "platbase": ""}).lstrip("/"))

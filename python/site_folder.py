"""Prints where under PREFIX (argv[1]) the package goes so this interpreter finds it.

The interpreter's own search path decides: Debian's python3 reads lib/python3/dist-packages
under /usr, lib/python3.X/dist-packages under /usr/local, and for its user base (~/.local) the
user site lib/python3.X/site-packages, which it searches once the folder exists. For a prefix it
does not search, its installation scheme's folder (the package then needs PYTHONPATH), and a
note on stderr saying so.
"""

import os
import site
import sys
import sysconfig


def under(prefix: str, entry: str) -> str:
    """entry relative to prefix when it lies in the prefix's own lib/, else ""."""
    if not entry.startswith(prefix + os.sep):
        return ""
    folder = os.path.relpath(entry, prefix)
    # Under lib/ of the prefix itself: /usr/local/lib/... is not /usr's.
    return folder if folder.startswith("lib" + os.sep) else ""


def site_folder(prefix: str) -> str:
    prefix = os.path.normpath(os.path.abspath(os.path.expanduser(prefix)))
    user_base = os.path.normpath(os.path.abspath(site.getuserbase()))
    if prefix == user_base:
        return os.path.relpath(site.getusersitepackages(), user_base)
    for entry in sys.path:
        folder = under(prefix, entry)
        if folder and os.path.basename(entry) in ("dist-packages", "site-packages"):
            return folder
    names = sysconfig.get_scheme_names()
    scheme = "deb_system" if "deb_system" in names else sysconfig.get_default_scheme()
    folder = sysconfig.get_path("platlib", scheme, vars={"base": "", "platbase": ""}).lstrip("/")
    print(f"site_folder.py: {sys.executable} does not search {prefix}; the package goes in "
          f"{os.path.join(prefix, folder)}, which needs PYTHONPATH", file=sys.stderr)
    return folder


if __name__ == "__main__":
    print(site_folder(sys.argv[1]))

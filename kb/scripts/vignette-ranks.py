#!/usr/bin/env python3
"""Runs every clinical vignette through kestrova-dx and reports where its
diagnosis ranks in each differential.

usage: vignette-ranks.py KESTROVA_DX SHIPPED_DB VIGNETTES_JSON MAPPING_TXT

The vignette findings are translated to vocabulary items with the mapping
table (kb/vignette-mapping.txt); the run works on a temporary copy of the
database. This is a coverage check for reviewers, not a target to tune
records to.
"""
import json
import re
import shutil
import subprocess
import sys
import tempfile
from collections import defaultdict

DOMAINS = ["clinical", "history", "biochemistry", "haematology", "urinalysis"]


def read_mapping(path):
    mapping = defaultdict(lambda: defaultdict(list))
    for line in open(path, encoding="utf-8"):
        m = re.match(r"^(\w+) (\w+): .* -> (.*)$", line.strip())
        if m:
            vid, domain, items = m.groups()
            mapping[vid][domain] += [i.strip() for i in items.split(" + ")]
    return mapping


def ranks(output, names):
    found = {}
    view = None
    for line in output.splitlines():
        head = re.match(r"^(\w+) differential", line)
        if head:
            view = head.group(1)
            continue
        item = re.match(r"^ (\d+)\) (.*?)\s{2,}", line + "  ")
        if view and item and item.group(2).strip().lower() in names and view not in found:
            found[view] = int(item.group(1))
    return found


def main():
    dx, db, vignettes, mapping_path = sys.argv[1:5]
    mapping = read_mapping(mapping_path)
    with tempfile.TemporaryDirectory() as tmp:
        work = f"{tmp}/Kestrova.mdb"
        shutil.copy(db, work)
        print(f"{'id':4} {'overall':>7} {'clin':>5} {'hx':>5} {'lab':>5}  diagnosis")
        for v in json.load(open(vignettes, encoding="utf-8")):
            items = mapping[v["id"]]
            args = [dx, "--db", work, "--species", v["species"], "--breed", v["breed"],
                    "--sex", v["sex"], "--size", "100",
                    "--age", f"{int(v['age_years'])}yrs {int(round((v['age_years'] % 1) * 13))}mths 0wks"]
            for domain in DOMAINS:
                if items.get(domain):
                    args += [f"--{domain}", ";".join(dict.fromkeys(items[domain]))]
            run = subprocess.run(args, capture_output=True, text=True)
            if run.returncode != 0:
                print(f"{v['id']:4} error: {run.stderr.strip()}")
                continue
            names = {n.lower() for n in [v["diagnosis"]] + v.get("acceptable", [])}
            r = ranks(run.stdout, names)
            cells = [str(r.get(view, "-")) for view in ("Overall", "Clinical", "History", "Laboratory")]
            print(f"{v['id']:4} {cells[0]:>7} {cells[1]:>5} {cells[2]:>5} {cells[3]:>5}  {v['diagnosis']}")


if __name__ == "__main__":
    main()

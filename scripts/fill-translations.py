#!/usr/bin/env python3
# fill-translations.py LANG TARGET.ts SOURCE.ts...: gives every unfinished message of TARGET the
# translation that one of the SOURCE files holds for it (same context and text, else same text).
# Used after merging branches that each added texts: regenerate the files with lupdate from one
# side, then fill them from every side's copy (git show BRANCH:resources/lang/lang_ko.ts > ...),
# and run lupdate once more to restore its formatting.
import sys, glob, xml.etree.ElementTree as ET
lang = sys.argv[1]; target = sys.argv[2]; sources = sys.argv[3:]
byctx = {}; bysrc = {}
for f in sources:
    root = ET.parse(f).getroot()
    for ctx in root.iter('context'):
        name = ctx.findtext('name')
        for m in ctx.iter('message'):
            src = m.findtext('source'); tr = m.find('translation')
            if tr is None or tr.get('type') == 'unfinished' or not (tr.text or '').strip():
                continue
            byctx[(name, src)] = tr.text; bysrc.setdefault(src, tr.text)
tree = ET.parse(target); root = tree.getroot(); missing = 0
for ctx in root.iter('context'):
    name = ctx.findtext('name')
    for m in ctx.iter('message'):
        src = m.findtext('source'); tr = m.find('translation')
        if tr.get('type') == 'unfinished':
            t = byctx.get((name, src)) or bysrc.get(src)
            if t:
                tr.text = t; del tr.attrib['type']
            else:
                missing += 1; print('missing', name, repr(src))
tree.write(target, encoding='utf-8', xml_declaration=True)
print(lang, 'missing', missing)

#!/usr/bin/env python3
"""Write passages/passages.txt, the program's table of 320 passages.

Each caption is the reference of its entry, " -> " and the whole verses the
reference names, in the order named, taken from the King James text of the
SWORD module engKJV2006eb through diatheke (Debian packages diatheke and
sword-text-kjv). Twenty-four entries carry remarks, odd spacing or other
wording of their own; they stand below word for word. Only this script needs
the packages: the build turns the checked-in file into C++ as it is.

The file is UTF-8 without a byte order mark, with LF line ends: entry N is
line N, exactly the caption and nothing else (no comments, no escapes; a
no-break space is the character U+00A0 itself), 320 lines, each ending in a
newline. cmake/make_passage_table_inc.cmake reads it at build time.

Run from anywhere:

    python3 tools/make_passage_table.py           rewrite passages/passages.txt
    python3 tools/make_passage_table.py --check   exit 1 with a diff if the file
                                                  is not what this script writes

Exit status 2 means diatheke or the King James module is not installed.
"""

import argparse
import difflib
import re
import shutil
import subprocess
import sys
from pathlib import Path

MODULE = "engKJV2006eb"
BOOKS = ("Psalms", "Proverbs")
OUTPUT = Path(__file__).resolve().parent.parent / "passages" / "passages.txt"
NBSP = "\u00a0"

# The reference each entry starts with, ten entries to a line.
REFERENCES = "; ".join([
    "Psalms 1:1-3; Psalms 1:6; Psalms 2:1-5; Psalms 2:10-11; Psalms 4:4; Psalms 7:14-16; Psalms 7:15; Psalms 8:3-6; Psalms 9:15; Psalms 9:17",  # 1-10
    "Psalms 9:20; Psalms 10:4; Psalms 11:4-5; Psalms 12:6; Psalms 14:1; Psalms 18:30-31; Psalms 18:32-34; Psalms 19:10-11; Psalms 19:13; Psalms 19:1",  # 11-20
    "Psalms 19:7-9; Psalms 20:6-8; Psalms 23:4; Psalms 24:3-5; Psalms 25:4-5; Psalms 25:7-8; Psalms 25:9-11; Psalms 25:14; Psalms 26:5; Psalms 27:4",  # 21-30
    "Psalms 27:1; Psalms 27:13-14; Psalms 30:5; Psalms 31:6; Psalms 31:24; Psalms 33:4-6; Psalms 33:8-9; Psalms 33:13-15; Psalms 33:12; Psalms 33:18",  # 31-40
    "Psalms 34:7; Psalms 34:19; Psalms 34:8; Psalms 34:15-16; Psalms 34:17-18; Psalms 34:22; Psalms 36:6; Psalms 37:4-5; Psalms 37:7; Psalms 37:16",  # 41-50
    "Psalms 37:21; Psalms 37:23-24; Psalms 39:4-5; Psalms 39:7; Psalms 40:4; Psalms 40:5; Psalms 43:5; Psalms 44:3; Psalms 44:20-21; Psalms 46:1-3",  # 51-60
    "Psalms 46:10; Psalms 49:20; Psalms 50:14-15; Psalms 53:1; Psalms 56:11; Psalms 56:13; Psalms 58:3,10,11; Psalms 61:2; Psalms 62:10-12; Psalms 63:6-7",  # 61-70
    "Psalms 66:5; Psalms 67:4-7; Psalms 71:20; Psalms 71:17-18; Psalms 71:8-9; Psalms 73:3; Psalms 73:21-24; Psalms 73:11-12; Psalms 73:16-17; Psalms 78:38-39",  # 71-80
    "Psalms 84:10-12; Psalms 86:10; Psalms 86:5; Psalms 86:15; Psalms 90:3,4; Psalms 90:10; Psalms 91:10-12; Psalms 92:1; Psalms 92:5-6; Psalms 94:11",  # 81-90
    "Psalms 94:12; Psalms 94:19; Psalms 96:4-6; Psalms 96:10; Psalms 97:9-10; Psalms 98:2; Psalms 100:3-5; Psalms 100:2; Psalms 102:25-28; Psalms 103:8,11,14",  # 91-100
    "Psalms 103:2-6; Psalms 104:24,25,29-31; Psalms 107:1; Psalms 107:8; Psalms 107:31,43; Psalms 111:2-3; Psalms 111:10; Psalms 112:1; Psalms 112:4; Psalms 112:7",  # 101-110
    "Psalms 113:4-5; Psalms 115:2,3; Psalms 115:4,8; Psalms 115:16; Psalms 116:5; Psalms 116:12; Psalms 116:15; Psalms 118:6; Psalms 118:23-24; Psalms 118:8-9",  # 111-120
    "Psalms 119:68; Psalms 119:99,105,162; Psalms 119:162; Psalms 119:73; Psalms 119:75; Psalms 119:114; Psalms 119:125; Psalms 119:151; Psalms 119:176; Psalms 121:4",  # 121-130
    "Psalms 127:1; Psalms 127:3-4; Psalms 130:3-5; Psalms 132:13; Psalms 135:5-7; Psalms 135:15-18; Psalms 139:14-16; Psalms 139:23-24; Psalms 139:1-5; Psalms 139:6-10",  # 131-140
    "Psalms 139:17-18; Psalms 139:21-22; Psalms 141:8-10; Psalms 143:5-6; Psalms 143:7-8; Psalms 143:10-11; Psalms 144:15; Psalms 144:1; Psalms 144:3-4; Psalms 145:14-16",  # 141-150
    "Psalms 145:8-9,13; Psalms 145:17-19; Psalms 146:3-4; Psalms 147:5,11; Psalms 148:1-5; Psalms 150:6; Proverbs 1:7; Proverbs 1:33; Proverbs 2:2-5; Proverbs 2:6",  # 151-160
    "Proverbs 3:27; Proverbs 3:19; Proverbs 3:5-7; Proverbs 3:21-26; Proverbs 3:13-18; Proverbs 3:9; Proverbs 3:11-12; Proverbs 4:5-6; Proverbs 4:7-8; Proverbs 5:21",  # 161-170
    "Proverbs 6:16-19; Proverbs 6:27-28; Proverbs 7:4; Proverbs 8:8-11; Proverbs 8:13; Proverbs 8:17; Proverbs 8:32-35; Proverbs 8:34-35; Proverbs 9:10; Proverbs 9:10-11",  # 171-180
    "Proverbs 10:25; Proverbs 10:4; Proverbs 10:29; Proverbs 11:19-20; Proverbs 11:27-28; Proverbs 12:15; Proverbs 12:19; Proverbs 12:11; Proverbs 12:10; Proverbs 13:20",  # 181-190
    "Proverbs 13:4; Proverbs 13:11; Proverbs 14:23; Proverbs 14:16; Proverbs 14:7; Proverbs 14:34; Proverbs 14:2; Proverbs 14:12; Proverbs 14:15; Proverbs 14:4",  # 191-200
    "Proverbs 14:18; Proverbs 14:27; Proverbs 14:28; Proverbs 14:29; Proverbs 14:32; Proverbs 15:3; Proverbs 15:29; Proverbs 15:11; Proverbs 15:8; Proverbs 15:9",  # 201-210
    "Proverbs 15:14; Proverbs 15:16; Proverbs 15:17; Proverbs 16:2; Proverbs 16:25; Proverbs 16:4; Proverbs 16:9; Proverbs 16:18; Proverbs 16:32; Proverbs 16:33",  # 211-220
    "Proverbs 16:7; Proverbs 16:16; Proverbs 16:22; Proverbs 17:5; Proverbs 17:9; Proverbs 17:15; Proverbs 17:27-28; Proverbs 17:3; Proverbs 17:10; Proverbs 17:24",  # 221-230
    "Proverbs 18:21; Proverbs 18:10; Proverbs 19:21; Proverbs 19:3; Proverbs 19:8; Proverbs 19:11; Proverbs 19:15; Proverbs 19:17; Proverbs 19:20; Proverbs 19:23",  # 231-240
    "Proverbs 19:27; Proverbs 20:3; Proverbs 20:24; Proverbs 21:31; Proverbs 21:2; Proverbs 21:13; Proverbs 21:3; Proverbs 21:16; Proverbs 21:23; Proverbs 21:30",  # 241-250
    "Proverbs 22:6; Proverbs 22:3; Proverbs 22:7; Proverbs 22:4; Proverbs 22:5; Proverbs 22:10; Proverbs 22:17-19; Proverbs 22:20-21; Proverbs 23:6; Proverbs 23:17",  # 251-260
    "Proverbs 23:18; Proverbs 23:9; Proverbs 23:7; Proverbs 24:10-12; Proverbs 24:17-18; Proverbs 24:19-20; Proverbs 24:1; Proverbs 24:5; Proverbs 24:13-14; Proverbs 24:16",  # 261-270
    "Proverbs 24:27; Proverbs 24:29; Proverbs 25:28; Proverbs 25:2; Proverbs 25:26; Proverbs 26:4; Proverbs 26:27; Proverbs 26:5; Proverbs 27:1; Proverbs 27:6",  # 271-280
    "Proverbs 27:12; Proverbs 27:17; Proverbs 27:23; Proverbs 27:21; Proverbs 28:5; Proverbs 28:9; Proverbs 28:13; Proverbs 28:27; Proverbs 28:1; Proverbs 28:28",  # 281-290
    "Proverbs 28:6; Proverbs 29:18; Proverbs 29:26; Proverbs 29:2; Proverbs 29:11; Proverbs 29:25; Proverbs 29:9; Proverbs 29:16; Proverbs 30:5-6; Proverbs 30:8-9",  # 291-300
    "Psalms 11:6-7; Psalms 15:1-2; Psalms 17:13-15; Psalms 32:2; Psalms 32:3,4,5; Psalms 32:10,11; Psalms 51:17; Psalms 104:1-5; Psalms 104:32-35; Psalms 119:46",  # 301-310
    "Psalms 138:2; Psalms 138:4-6; Psalms 145:20; Psalms 148:13; Proverbs 8:1; Proverbs 10:27; Proverbs 14:26; Proverbs 16:6; Proverbs 31:4-7; Proverbs 31:30",  # 311-320
]).split("; ")

# These entries put a no-break space between "Psalms" and the chapter.
NBSP_ENTRIES = {304, 305, 306, 308, 309, 312, 314}

# Entries kept exactly as written: remarks in brackets, runs of spaces, no
# arrow (313, 314), a missing Selah (60), three words fewer (165), one clause
# only (263) and American Standard wording (194, 262, 295).
QUOTED = {
    18: "Psalms 19:10-11 -> More to be desired are they [law, testimony, statutes, commandments, words, judgements of the Lord] than gold, yea, than much fine gold: sweeter also than honey and the honeycomb. Moreover by them is thy servant warned: and in keeping of them there is great reward.",
    60: "Psalms 46:1-3 -> God is our refuge and strength, a very present help in trouble. Therefore will not we fear, though the earth be removed, and though the mountains be carried into the midst of the sea; Though the waters thereof roar and be troubled, though the mountains shake with the swelling thereof.",
    62: "Psalms 49:20 -> Man that is in honour, and understandeth not, is like the beasts that perish.  (proud and arrogant yet w/o understanding)",
    85: "Psalms 90:3,4 -> Thou turnest man to destruction; and sayest, Return, ye children of men. (description of resurection?); For a thousand years in thy sight are but as yesterday when it is past, and as a watch in the night.",
    87: "Psalms 91:10-12 -> [Soldier's Psalm] There shall no evil befall thee, neither shall any plague come nigh thy dwelling. For he shall give his angels charge over thee, to keep thee in all thy ways. They shall bear thee up in their hands, lest thou dash thy foot against a stone.",
    100: "Psalms 103:8,11,14 -> The LORD is merciful and gracious, slow to anger, and plenteous in mercy.  For as the heaven is high above the earth, so great is his mercy toward them that fear him.  For he knoweth our frame; he remembereth that we are dust.",
    102: "Psalms 104:24,25,29-31 -> O LORD, how manifold are thy works! in wisdom hast thou made them all: the earth is full of thy riches.  So is this great and wide sea, wherein are things creeping innumerable, both small and great beasts.  Thou hidest thy face, they are troubled: thou takest away their breath, they die, and return to their dust. Thou sendest forth thy spirit, they are created: and thou renewest the face of the earth. The glory of the LORD shall endure for ever: the LORD shall rejoice in his works.",
    105: "Psalms 107:31,43 -> Oh that men would praise the LORD for his goodness, and for his wonderful works to the children of men!  Whoso is wise, and will observe these things, even they shall understand the lovingkindness of the LORD.",
    117: "Psalms 116:15 -> Precious in the sight of the LORD is the death of his saints.  [refers to another good Soul harvested into The Kingdom]",
    123: "Psalms 119:162 ->  I rejoice at thy word, as one that findeth great spoil.",
    132: "Psalms 127:3-4 -> [Children's Psalm] Lo, children are an heritage of the LORD: and the fruit of the womb is his reward. As arrows are in the hand of a mighty man; so are children of the youth.",
    158: "Proverbs 1:33 -> But whoso hearkeneth unto me [Lady Wisdom] shall dwell safely, and shall be quiet from fear of evil.",
    165: "Proverbs 3:13-18 -> Happy is the man that findeth wisdom, and getteth understanding. For the merchandise of it is better than the merchandise of silver, and the gain thereof than fine gold. She is more precious than rubies: and all the things thou canst desire are not to be compared unto her. Length of days is in her right hand; and in her left hand riches and honour. Her ways are ways of pleasantness, and all her paths are peace. She is a tree of life to them that lay hold upon her: and happy is every one that retaineth her.",
    174: "Proverbs 8:8-11 -> All the words of my mouth are in righteousness; there is nothing froward or perverse in them. They are all plain to him that understandeth, and right to them that find knowledge. Receive my instruction, and not silver; and knowledge rather than choice gold. For wisdom is better than rubies; and all the things that may be desired are   not to be compared to it.",
    176: "Proverbs 8:17 -> I love them that love me [Wisdom]; and those that seek me early shall find me.",
    177: "Proverbs 8:32-35 -> Now therefore hearken unto me [Wisdom], O ye children: for blessed are they that keep my ways. Hear instruction, and be wise, and refuse it not. Blessed is the man that heareth me, watching daily at my gates, waiting at the posts of my doors. For whoso findeth me findeth life, and shall obtain favour of the LORD.",
    194: "Proverbs 14:16 -> A wise man feareth, and departeth from evil; But the fool beareth himself insolently, and is confident.",
    262: "Proverbs 23:9 -> Speak not in the hearing of a fool; For he will despise the wisdom of thy words.",
    263: "Proverbs 23:7 -> For as he thinketh in his heart, so is he:",
    295: "Proverbs 29:11 -> A fool uttereth all his anger; But a wise man keepeth it back and stilleth it.",
    303: "Psalms 17:13-15 -> Arise, O LORD, disappoint him, cast him down: deliver my soul from the wicked, which is thy sword: From men which are thy hand, O LORD, from men of the world, which have their portion in this life, and whose belly thou fillest with thy hid treasure: they are full of children, and leave the rest of their substance to their babes.  [prosperity of the wicked]. As for me, I will behold thy face in righteousness: I shall be satisfied, when I awake, with thy likeness.   [Resurrection in Heaven].",
    305: "Psalms\u00a032:3,4,5 -> When I kept silence, my bones waxed old through my roaring all the day long.  [unrepentant] For day and night thy hand was heavy upon me: my moisture is turned into the drought of summer. Selah. [guilt, depression] I acknowledged my sin unto thee, and mine iniquity have I not hid. I said, I will confess my transgressions unto the LORD; and thou forgavest the iniquity of my sin.     Selah. [1-John 1:9]",
    313: "Psalms 145:20 The LORD preserveth all them that love him: but all the wicked will he destroy.",
    314: "Psalms\u00a0148:13 Let them praise the name of the LORD: for his name alone is excellent; his glory is above the earth and heaven.",
}

# Where the King James editions differ, the table takes these choices:
# - U+2019 (typographic apostrophe) becomes "'": entries 13, 17, 26, 27, 101,
#   113, 114, 119, 136, 146, 203, 217, 221, 233, 243, 293.
# - U+00B6 (pilcrow opening a paragraph) is dropped with its space: entries
#   157, 161, 163, 164, 167, 171.
# - Spaces at the ends of verses are dropped; verses are joined by one space.
# - Psalm titles are not verse text and are left out (diatheke prints them on
#   lines of their own before the verses).
# - Entry 30 says "inquire" where the SWORD text says "enquire".
# - Otherwise the SWORD spelling stands: "lovingkindness", "grayheaded",
#   "LORD", "shew", "judgment", "honour".
APOSTROPHE_AND_PILCROW = str.maketrans({"\u2019": "'", "\u00b6": None})
SPELLINGS = {30: ("enquire", "inquire")}
ALLOWED = re.compile(f"[ -~{NBSP}]*")

VERSE_LINE = re.compile(r"\s*(\w+) (\d+):(\d+): (.*)")


def fail_missing(what):
    print(f"make_passage_table: {what}; install the Debian packages "
          "diatheke and sword-text-kjv.", file=sys.stderr)
    sys.exit(2)


def read_book(book):
    """Return {(book, chapter, verse): text} for one book as diatheke prints it."""
    command = ["diatheke", "-b", MODULE, "-f", "plain", "-k", book]
    output = subprocess.run(command, capture_output=True, check=True,
                            encoding="utf-8").stdout
    verses = {}
    for line in output.splitlines():
        match = VERSE_LINE.fullmatch(line)
        if match:
            verses[match[1], int(match[2]), int(match[3])] = match[4]
    return verses


def read_king_james():
    if shutil.which("diatheke") is None:
        fail_missing("diatheke is not installed")
    bible = {}
    for book in BOOKS:
        bible.update(read_book(book))
    if not bible:
        fail_missing(f"diatheke has no module {MODULE}")
    return bible


def verse_numbers(verse_list):
    """Expand a verse list: "24,25,29-31" gives [24, 25, 29, 30, 31]."""
    numbers = []
    for part in verse_list.split(","):
        first, _, last = part.partition("-")
        numbers.extend(range(int(first), int(last or first) + 1))
    return numbers


def normalise(verse):
    return " ".join(verse.translate(APOSTROPHE_AND_PILCROW).split())


def compose(number, reference, bible):
    book, place = reference.split(" ")
    chapter, verse_list = place.split(":")
    text = " ".join(normalise(bible[book, int(chapter), verse])
                    for verse in verse_numbers(verse_list))
    if number in SPELLINGS:
        text = text.replace(*SPELLINGS[number])
    space = NBSP if number in NBSP_ENTRIES else " "
    return f"{book}{space}{place} -> {text}"


def captions(bible):
    table = [QUOTED.get(number) or compose(number, reference, bible)
             for number, reference in enumerate(REFERENCES, 1)]
    for number, caption in enumerate(table, 1):
        if not ALLOWED.fullmatch(caption):
            sys.exit(f"make_passage_table: entry {number} has a character "
                     f"outside printable ASCII and U+00A0: {caption!r}")
    return table


def render(table):
    """One caption to a line, entry N on line N."""
    return "".join(f"{caption}\n" for caption in table)


def check(text):
    """Compare with the checked-in file byte for byte; print a diff if stale."""
    current = OUTPUT.read_bytes().decode("utf-8") if OUTPUT.exists() else ""
    if current == text:
        return 0
    sys.stdout.writelines(difflib.unified_diff(
        current.splitlines(keepends=True), text.splitlines(keepends=True),
        fromfile="passages/passages.txt (checked in)",
        tofile="passages/passages.txt (regenerated)"))
    return 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the checked-in file instead of writing it")
    args = parser.parse_args()
    text = render(captions(read_king_james()))
    if args.check:
        return check(text)
    OUTPUT.write_bytes(text.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())

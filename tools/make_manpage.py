#!/usr/bin/env python3
"""Writes the manual page zodader.1 from the command line's own help texts.

    make_manpage.py ZODADER_BINARY VERSION OUTPUT

Runs `zodader --help` for the list of subcommands and `zodader CMD --help` for
each, and turns their usage lines, descriptions and option tables into roff, so
the page can never disagree with what --help prints.
"""
import re
import subprocess
import sys


def help_text(binary, *args):
    done = subprocess.run([binary, *args, "--help"], capture_output=True, text=True, check=True)
    return done.stdout


def roff(text):
    """Escapes text for roff: backslashes, and a leading dot or quote."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text[:1] in (".", "'"):
        text = "\\&" + text
    return text


def parse(text):
    """(description, usage, [(section, [(option, description)])], footer) of one
    help text; the footer is the "Exit status: ..." paragraph after the options."""
    lines = text.splitlines()
    description, usage, sections, footer = [], "", [], []
    current = None
    for line in lines:
        if footer or line.startswith("Exit status: "):
            if line.strip():
                footer.append(line.strip())
        elif line.startswith("Usage: "):
            usage = line[len("Usage: "):]
        elif re.match(r"^[A-Z][A-Za-z ]*:$", line):
            current = (line[:-1], [])
            sections.append(current)
        elif current is None:
            if line.strip():
                description.append(line.strip())
        elif line.strip():
            m = re.match(r"^  (\S.*?)(?:\s{2,}(\S.*))?$", line)
            if m and not line.startswith("    "):
                current[1].append([m.group(1), m.group(2) or ""])
            elif current[1]:
                # A description that did not fit beside a long option name.
                entry = current[1][-1]
                entry[1] = (entry[1] + " " + line.strip()).strip()
    return " ".join(description), usage, sections, " ".join(footer)


# What the help texts do not say: a first session, the files, related pages.
EXTRA_SECTIONS = [
    ".SH EXAMPLES",
    "Convert a game for a 320 x 320 screen, then check what was written:",
    ".PP",
    ".nf",
    ".RS",
    "zodader convert \\-\\-game /mnt/games/mygame \\-\\-out ~/palm \\-\\-mode 320x320\\-8bpp",
    "zodader verify ~/palm",
    ".RE",
    ".fi",
    ".PP",
    "Try it on a synthetic game, and look at the pictures as the Palm shows them:",
    ".PP",
    ".nf",
    ".RS",
    "zodader sample\\-game /tmp/game",
    "zodader convert \\-\\-game /tmp/game \\-\\-out /tmp/out \\-\\-scope images",
    "zodader render /tmp/out/ulvpdt.pdb /tmp/shots \\-\\-game /tmp/game",
    ".RE",
    ".fi",
    ".PP",
    "Write the developer listing of the scenario to /tmp/seen.dmp instead of ulvseen.pdb:",
    ".PP",
    ".nf",
    ".RS",
    "zodader convert \\-\\-game /tmp/game \\-\\-out /tmp/out \\-\\-scope scenario \\-\\-listing",
    ".RE",
    ".fi",
    ".SH FILES",
    ".TP",
    ".I GAME/pdt/NAME.PDT",
    "the pictures of the game (folder and file names in any letter case)",
    ".TP",
    ".I GAME/dat/seen.txt",
    "the scenario archive",
    ".TP",
    ".I OUT/ulvpdt.pdb, OUT/ulvseen.pdb",
    "the picture and scenario databases written",
    ".TP",
    ".I OUT/zodader.lock",
    "held while a conversion runs in OUT",
    ".TP",
    ".I OUT/tmp",
    "the unpacked scenario files while the scenario is converted (OUT/tmp\\-XXXXXX when OUT/tmp exists)",
    ".TP",
    ".I OUT/../seen.dmp",
    "the developer listing (\\-\\-listing)",
    ".SH SEE ALSO",
    ".BR wine (1)",
]


def main():
    binary, version, output = sys.argv[1:4]
    top_description, top_usage, top_sections, top_footer = parse(help_text(binary))
    commands = []
    for name, entries in top_sections:
        if name == "Subcommands":
            commands = [option for option, _ in entries]
    out = []
    out.append(f'.TH ZODADER 1 "" "zodader {roff(version)}" "User Commands"')
    out.append(".SH NAME")
    summary = top_description.split(": ", 1)[-1]
    out.append(f"zodader \\- {roff(summary)}")
    out.append(".SH SYNOPSIS")
    for command in commands:
        _, usage, _, _ = parse(help_text(binary, command))
        out.append(".br")
        out.append(f".B {roff(usage)}")
    out.append(".br")
    out.append(".B zodader \\-\\-version")
    out.append(".SH DESCRIPTION")
    out.append(roff(top_description))
    out.append(".SH COMMANDS")
    for command in commands:
        description, usage, sections, footer = parse(help_text(binary, command))
        out.append(f".SS {roff(command)}")
        out.append(roff(description))
        out.append(".PP")
        out.append(f".B {roff(usage)}")
        for section, entries in sections:
            if not entries:
                continue
            out.append(".PP")
            out.append(f"{roff(section)}:")
            for option, text in entries:
                out.append(".TP")
                # Long value lists may break after a comma.
                out.append(".B " + roff(option).replace(",", ",\\:"))
                out.append(roff(text))
        if footer:
            out.append(".PP")
            out.append(roff(footer))
    out.append(".SH EXIT STATUS")
    out.append(roff(top_footer[len("Exit status: "):] if top_footer else ""))
    out.extend(EXTRA_SECTIONS)
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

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
    """(description, usage, [(section, [(option, description)])]) of one help text."""
    lines = text.splitlines()
    description, usage, sections = [], "", []
    current = None
    for line in lines:
        if line.startswith("Usage: "):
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
    return " ".join(description), usage, sections


def main():
    binary, version, output = sys.argv[1:4]
    top_description, top_usage, top_sections = parse(help_text(binary))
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
        _, usage, _ = parse(help_text(binary, command))
        out.append(".br")
        out.append(f".B {roff(usage)}")
    out.append(".br")
    out.append(".B zodader \\-\\-version")
    out.append(".SH DESCRIPTION")
    out.append(roff(top_description))
    out.append(".SH COMMANDS")
    for command in commands:
        description, usage, sections = parse(help_text(binary, command))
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
    out.append(".SH EXIT STATUS")
    out.append("0 done, 1 a database could not be written, 2 bad usage (including a refused mode), "
               "130 cancelled.")
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

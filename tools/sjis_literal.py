#!/usr/bin/env python3
# Turns lines NAME=text (UTF-8, \n for a line break) into C++ string_view constants
# holding the Shift-JIS bytes of the text, with the readable text in a comment above.
import sys
def lit(t):
    b=t.encode('cp932'); s=''; prev_hex=False
    for c in b:
        ch=chr(c)
        if c>=0x80 or c<0x20:
            s+='\\x%02x'%c; prev_hex=True
        else:
            if prev_hex and ch in '0123456789abcdefABCDEF': s+='" "'
            if ch in '"\\': ch='\\'+ch
            s+=ch; prev_hex=False
    return '"'+s+'"'
if __name__=='__main__':
    for line in sys.stdin:
        line=line.rstrip('\n')
        if not line: continue
        name,t=line.split('=',1)
        t=t.replace('\\n','\n')
        shown=t.replace(chr(10), chr(92)+'n')
        print('// "'+shown+'"')
        print(f'inline constexpr std::string_view {name}{{{lit(t)}}};')

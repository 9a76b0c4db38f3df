#!/usr/bin/env python3
"""Writes the sample letter in the three code pages PAGIMA draws.

The letters follow the code pages themselves. Box drawing and the symbols
have no common place in KOI-8 and WIN-1251; there they take the codes at
which PAGIMA's glyph blocks keep them: KOI-8 128..159 for the DOS-866
codes 192..223, 160..174 for 240..254 and 176..191 unchanged; WIN-1251
128..175 for 176..223 and 176..190 for 240..254.

Run from this directory: python3 make_examples.py
"""

LETTER = """\
                                          Москва, 14 марта

  Уважаемая Анна Сергеевна!

  Посылаю Вам опись книг, которые мы получили для нашей
библиотеки на прошлой неделе. Все издания проверены, листы
целы, переплеты в порядке. Часть книг уже передана в
читальный зал, остальные ждут своей очереди на полках.

╔════╤══════════════════════════════╤═══════╤═══════════╗
║ №  │ Название                     │ Число │ Состояние ║
╟────┼──────────────────────────────┼───────┼───────────╢
║  1 │ Словарь русского языка       │     4 │ новые     ║
║  2 │ Сборник задач по физике      │    12 │ хорошее   ║
║  3 │ Атлас мира                   │     2 │ старые    ║
║  4 │ Учебник истории, 9 класс     │    30 │ новые     ║
╚════╧══════════════════════════════╧═══════╧═══════════╝

  Прошу подтвердить получение описи и сообщить, когда
удобно принять оставшиеся двадцать ящиков.

                                   С уважением,
                                   заведующий складом
                                   П. Ковалев
"""


def koi8_byte(dos):
    if 192 <= dos <= 223:
        return dos - 64
    if 240 <= dos <= 254:
        return dos - 80
    if 176 <= dos <= 191:
        return dos
    raise ValueError(dos)


def win_byte(dos):
    if 176 <= dos <= 223:
        return dos - 48
    if 240 <= dos <= 254:
        return dos - 64
    raise ValueError(dos)


def encode(text, letters, other):
    out = bytearray()
    for ch in text:
        if ch == "\n":
            out += b"\r\n"
        elif ord(ch) < 128:
            out.append(ord(ch))
        elif "А" <= ch <= "я":
            out += ch.encode(letters)
        else:
            out.append(other(ch.encode("cp866")[0]))
    return bytes(out)


def main():
    samples = {
        "pismo866.txt": LETTER.replace("\n", "\r\n").encode("cp866"),
        "pismokoi.txt": encode(LETTER, "koi8_r", koi8_byte),
        "pismowin.txt": encode(LETTER, "cp1251", win_byte),
    }
    for name, data in samples.items():
        with open(name, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

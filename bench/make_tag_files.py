#!/usr/bin/python3
"""Writes COUNT small MP3 and Ogg Vorbis files with real tags into FOLDER.

Usage: make_tag_files.py COUNT FOLDER

A handful of sources is encoded with lame and oggenc; then one mutagen
process copies and retags them: half MP3 (ID3v2.3 in UTF-16 and ID3v2.4 in
UTF-8, in turn, some with an ID3v1 tag as well) and half Ogg Vorbis; every
tenth file of each kind carries a cover picture. Texts are Cyrillic and
Latin, all of them in cp1251, so both readers can be held to the same
fields. Prints the list of files it wrote.
"""

import base64
import math
import os
import shutil
import struct
import subprocess
import sys
import wave

from mutagen.flac import Picture
from mutagen.id3 import (APIC, COMM, ID3, TALB, TCON, TDRC, TIT2, TPE1,
                         TRCK)
from mutagen.oggvorbis import OggVorbis

ARTISTS = ["Кино", "Аквариум", "Земфира", "Ленинград", "Queen", "Сплин"]
GENRES = ["Rock", "(17)", "Pop", "Шансон", "Jazz"]


def tone(path, seconds, pitch):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        n = int(8000 * seconds)
        w.writeframes(b"".join(
            struct.pack("<h", int(3000 * math.sin(i / pitch))) for i in range(n)))


def sources(folder):
    mp3s, oggs = [], []
    for k, seconds in enumerate((0.3, 0.6, 1.0)):
        wav = f"{folder}/src{k}.wav"
        tone(wav, seconds, 3 + k)
        mp3s.append(f"{folder}/src{k}.mp3.src")
        oggs.append(f"{folder}/src{k}.ogg.src")
        subprocess.run(["lame", "--silent", "-b", "32", wav, mp3s[-1]], check=True)
        subprocess.run(["oggenc", "-Q", "-o", oggs[-1], wav], check=True)
        os.remove(wav)
    return mp3s, oggs


def texts(i):
    artist = ARTISTS[i % len(ARTISTS)]
    return {
        "title": f"Песня номер {i}",
        "artist": artist,
        "album": f"{artist}: альбом {i % 37}",
        "date": f"{1970 + i % 50}-0{1 + i % 9}-1{i % 10}",
        "genre": GENRES[i % len(GENRES)],
        "track": f"{1 + i % 12}/12",
        "comment": f"Комментарий к файлу {i}",
    }


def tag_mp3(path, i, cover):
    t = texts(i)
    v24 = i % 4 == 2
    enc = 3 if v24 else 1
    tag = ID3()
    tag.add(TIT2(encoding=enc, text=t["title"]))
    tag.add(TPE1(encoding=enc, text=t["artist"]))
    tag.add(TALB(encoding=enc, text=t["album"]))
    tag.add(TDRC(encoding=0, text=t["date"]))
    tag.add(TCON(encoding=enc, text=t["genre"]))
    tag.add(TRCK(encoding=0, text=t["track"]))
    tag.add(COMM(encoding=enc, lang="rus", desc="", text=t["comment"]))
    if cover:
        tag.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=cover))
    if not v24:
        tag.update_to_v23()
    tag.save(path, v2_version=4 if v24 else 3, v1=2 if i % 8 == 0 else 0)


def tag_ogg(path, i, cover):
    t = texts(i)
    f = OggVorbis(path)
    f.tags.clear()
    for key in ("title", "artist", "album", "date", "genre"):
        f.tags.append((key.upper(), t[key]))
    f.tags.append(("TRACKNUMBER", t["track"]))
    f.tags.append(("COMMENT", t["comment"]))
    if cover:
        f.tags.append(("METADATA_BLOCK_PICTURE", cover))
    f.save()


def main():
    count, folder = int(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    mp3s, oggs = sources(folder)
    image = bytes((i * 7919) % 251 for i in range(20_000))
    picture = Picture()
    picture.type, picture.mime, picture.data = 3, "image/jpeg", image
    ogg_cover = base64.b64encode(picture.write()).decode()
    for i in range(count):
        cover = i // 2 % 10 == 0  # every tenth MP3 and every tenth Ogg
        if i % 2 == 0:
            path = f"{folder}/{i:05d}.mp3"
            shutil.copyfile(mp3s[i % len(mp3s)], path)
            tag_mp3(path, i, image if cover else None)
        else:
            path = f"{folder}/{i:05d}.ogg"
            shutil.copyfile(oggs[i % len(oggs)], path)
            tag_ogg(path, i, ogg_cover if cover else None)
        print(path)
    for src in mp3s + oggs:
        os.remove(src)


if __name__ == "__main__":
    main()

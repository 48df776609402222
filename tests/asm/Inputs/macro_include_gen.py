# Writes a main source of several 8 KB chunks whose macro includes a file,
# the included file, and the bytes the program must assemble to.
import sys

main = ["m       macro", "        include \"inc.a05\"", "        db \\1", "        endm"]
expect = []
inc = [j % 256 for j in range(900)]
for i in range(1500):
    main.append(f"        db {i % 256}   ; padding line number {i}")
    expect.append(i % 256)
    if i % 300 == 0:
        main.append(f"        m {i % 200}")
        expect += inc
        expect.append(i % 200)
with open("t.a05", "w") as f:
    f.write("\n".join(main) + "\n")
with open("inc.a05", "w") as f:
    f.write("\n".join(f"        db {j}" for j in inc) + "\n")
with open("expect.bin", "wb") as f:
    f.write(bytes(expect))

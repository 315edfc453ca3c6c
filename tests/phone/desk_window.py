# A window of known colour on the test's X display for the desktop scenarios, run with Debian's python3 and Tk:
# 640 x 400 at +100+100 in one flat colour, a text field at its bottom. It prints one line per event on standard
# output, flushed at once:
#   ready <X id of its top-level window> <width> <height>
#   click <button> <x> <y>      (a button pressed, in the window's own pixels)
#   text <the field's whole text, JSON-quoted>
# There is no window manager on the display, so the window gives itself the keyboard focus when it is clicked,
# as a click-to-focus manager would. A third argument "animate" adds a square that crosses it at 60 steps a
# second (for the benchmark's moving picture).
import json
import sys
import tkinter as tk

TITLE = sys.argv[1] if len(sys.argv) > 1 else "測試視窗"
COLOUR = sys.argv[2] if len(sys.argv) > 2 else "#1e90ff"


def say(*words):
    print(*words, flush=True)


root = tk.Tk()
root.title(TITLE)
root.geometry("640x400+100+100")
root.configure(background=COLOUR, cursor="crosshair")
root.resizable(False, False)

text = tk.StringVar()
text.trace_add("write", lambda *_: say("text", json.dumps(text.get(), ensure_ascii=False)))
entry = tk.Entry(root, textvariable=text, font=("TkFixedFont", 14))
entry.place(x=20, y=350, width=600, height=30)


def clicked(event):
    say("click", event.num, event.x_root - root.winfo_rootx(), event.y_root - root.winfo_rooty())
    entry.focus_force() if event.widget is entry else root.focus_force()


root.bind_all("<ButtonPress>", clicked)


def ready():
    root.update_idletasks()
    say("ready", int(root.wm_frame(), 16), root.winfo_width(), root.winfo_height())


root.after(200, ready)

if len(sys.argv) > 3 and sys.argv[3] == "animate":
    square = tk.Frame(root, background="#ffd700", width=200, height=200)
    step = {"x": 0, "dx": 8}

    def move():
        step["x"] += step["dx"]
        if not 0 <= step["x"] <= 640 - 200:
            step["dx"] = -step["dx"]
            step["x"] += 2 * step["dx"]
        square.place(x=step["x"], y=60)
        root.after(16, move)

    move()
root.mainloop()

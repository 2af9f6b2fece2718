// Text-mode programs in a terminal, read whole: crops of xterm showing a Python traceback, a

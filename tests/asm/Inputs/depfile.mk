# The Makefile pattern of the manual and the README, for depfile.test.
OBJS = prog.s19
all: $(OBJS)
%.s19: %.a05
	$(QZ05) -q -s --depfile=$*.d -o$@ $<
-include $(OBJS:.s19=.d)

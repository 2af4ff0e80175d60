# help2man joins every line of an option's description into one paragraph.
# In --help, a line that starts with a capital letter after one that ends no
# sentence begins a note of its own under the option (as "Any key may be a
# rectangle ..." under --end): it becomes an indented paragraph, .IP, at the
# option's indent.
/^\.TP$/ { in_option = 1; tag_next = 1; print; next }
tag_next { tag_next = 0; previous = ""; print; next }
/^\./ { in_option = 0 }
in_option && /^[A-Z]/ && previous != "" && previous !~ /[.:]$/ { print ".IP" }
{ print; previous = $0 }

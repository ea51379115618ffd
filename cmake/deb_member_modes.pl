#!/usr/bin/perl
# SPDX-License-Identifier: ISC
#
# deb_member_modes.pl DEB... - sets the mode of every member of each .deb
# (an ar archive) to 0644 in place.
use strict;
use warnings;

for my $deb (@ARGV) {
    open(my $f, '+<:raw', $deb) or die "$deb: $!\n";
    my $magic = '';
    read($f, $magic, 8);
    $magic eq "!<arch>\n" or die "$deb: not an ar archive\n";
    my $at = 8;
    my $header = '';
    while (seek($f, $at, 0) && read($f, $header, 60) == 60) {
        my $size = substr($header, 48, 10) + 0;
        seek($f, $at + 40, 0) or die "$deb: $!\n";
        print $f sprintf('%-8s', '100644');
        $at += 60 + $size + ($size % 2);
    }
    close($f) or die "$deb: $!\n";
}

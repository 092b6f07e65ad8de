#!/bin/sh
# The first process of the user-mode kernel that the kernel tests boot
# (testing/uml/kernel_runner.h). The kernel's root is the machine's own root,
# seen through hostfs, so every tool and every test binary is where it is on
# the machine. Loads the modules named in UML_MODULES (separated by commas), from the module
# tree UML_MODULE_TREE where it is set (the package's modules and exfat), brings up the loopback,
# runs the job script UML_JOB, flushes what it wrote and halts. Everything it
# mounts stays inside the kernel; the machine's /run and /var/lib/nfs are
# hidden under empty ones, so that the NFS daemons started here meet nothing
# of the machine's.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /var/lib/nfs
mkdir -p /var/lib/nfs/sm /var/lib/nfs/v4recovery
touch /var/lib/nfs/etab /var/lib/nfs/rmtab
# modprobe looks below <root>/lib/modules/<release>; the modules of this
# kernel live elsewhere.
release=$(uname -r)
mkdir -p /run/uml/lib/modules
modules="/usr/lib/uml/modules/$release"
[ -d "$UML_MODULE_TREE/$release" ] && modules="$UML_MODULE_TREE/$release"
ln -s "$modules" "/run/uml/lib/modules/$release"
if [ -n "$UML_MODULES" ]; then
    # shellcheck disable=SC2046
    modprobe -d /run/uml -a $(echo "$UML_MODULES" | tr , ' ') || echo "uml init: modprobe $UML_MODULES failed"
fi
ip link set lo up
sh "$UML_JOB"
sync
halt -f
